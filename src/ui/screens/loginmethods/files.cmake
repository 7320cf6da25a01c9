list(APPEND TARVEX_UI_QML
    screens/loginmethods/LoginMethodsScreen.qml
    screens/loginmethods/MethodTile.qml
    screens/loginmethods/PassphraseDisclosureDialog.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/loginmethods/LoginMethodsRules.h screens/loginmethods/LoginMethodsRules.cpp
    screens/loginmethods/LoginMethodsViewModel.h screens/loginmethods/LoginMethodsViewModel.cpp)
