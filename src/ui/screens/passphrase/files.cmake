list(APPEND TARVEX_UI_QML
    screens/passphrase/PassphraseLoginScreen.qml
    screens/passphrase/PassphraseSignupScreen.qml
    screens/passphrase/CredentialCard.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/passphrase/PassphraseRules.h screens/passphrase/PassphraseRules.cpp
    screens/passphrase/PassphraseLoginViewModel.h screens/passphrase/PassphraseLoginViewModel.cpp
    screens/passphrase/PassphraseSignupViewModel.h screens/passphrase/PassphraseSignupViewModel.cpp)
