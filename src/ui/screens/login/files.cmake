list(APPEND TARVEX_UI_QML
    screens/login/LoginScreen.qml
    screens/login/EmailField.qml
    screens/login/PasswordField.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/login/LoginRules.h screens/login/LoginRules.cpp
    screens/login/SignInErrors.h screens/login/SignInErrors.cpp
    screens/login/LoginViewModel.h screens/login/LoginViewModel.cpp)
