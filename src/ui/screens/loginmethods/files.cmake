list(APPEND TARVEX_UI_QML
    screens/loginmethods/AuthMethodsScreen.qml
    screens/loginmethods/MethodTile.qml
    screens/loginmethods/PassphraseDisclosureDialog.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/loginmethods/AuthMethodsRules.h screens/loginmethods/AuthMethodsRules.cpp
    screens/loginmethods/AuthMethodsViewModel.h screens/loginmethods/AuthMethodsViewModel.cpp)
