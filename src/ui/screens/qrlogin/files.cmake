list(APPEND TARVEX_UI_QML
    screens/qrlogin/QrLoginDisplayScreen.qml
    screens/qrlogin/QrStatusBody.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/qrlogin/QrLoginRules.h screens/qrlogin/QrLoginRules.cpp
    screens/qrlogin/QrLoginViewModel.h screens/qrlogin/QrLoginViewModel.cpp)
