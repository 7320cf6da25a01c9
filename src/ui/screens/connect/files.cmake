list(APPEND TARVEX_UI_QML
    screens/connect/ConnectScreen.qml
    screens/connect/KillSwitchWarningBanner.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/connect/ConnectFormat.h screens/connect/ConnectFormat.cpp
    screens/connect/ConnectViewModel.h screens/connect/ConnectViewModel.cpp)
