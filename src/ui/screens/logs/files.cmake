list(APPEND TARVEX_UI_QML
    screens/logs/LogScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/logs/LogViewModel.h screens/logs/LogViewModel.cpp)
