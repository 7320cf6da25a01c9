list(APPEND TARVEX_UI_QML
    screens/authmethods/AuthMethodsScreen.qml
    screens/authmethods/MethodTile.qml
    screens/authmethods/PassphraseDisclosureDialog.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/authmethods/AuthMethodsRules.h screens/authmethods/AuthMethodsRules.cpp
    screens/authmethods/AuthMethodsViewModel.h screens/authmethods/AuthMethodsViewModel.cpp)
