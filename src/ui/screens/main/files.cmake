list(APPEND TARVEX_UI_QML
    screens/main/MainScreen.qml
    screens/main/MainTabs.qml
    screens/main/ConnectionStatusBar.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/main/MainViewModel.h screens/main/MainViewModel.cpp
    screens/main/StatusStrip.h screens/main/StatusStrip.cpp
    screens/main/StatusStripViewModel.h screens/main/StatusStripViewModel.cpp)
