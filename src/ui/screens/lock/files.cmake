list(APPEND TARVEX_UI_QML
    screens/lock/PinLockLayer.qml
    screens/lock/PinLockScreen.qml
    screens/lock/PinDots.qml
    screens/lock/PinKeypad.qml
    screens/lock/PinKeyButton.qml
    screens/lock/LockConfirmCard.qml
    screens/lock/LocalAuthGateHost.qml
    screens/lock/SecuritySettingsScreen.qml
    screens/lock/PinSetupScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/lock/LockRules.h screens/lock/LockRules.cpp
    screens/lock/PinLockViewModel.h screens/lock/PinLockViewModel.cpp
    screens/lock/LocalAuthGate.h screens/lock/LocalAuthGate.cpp
    screens/lock/SecuritySettingsViewModel.h screens/lock/SecuritySettingsViewModel.cpp
    screens/lock/PinSetupViewModel.h screens/lock/PinSetupViewModel.cpp)
