list(APPEND TARVEX_UI_QML
    screens/account/AccountScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/account/AccountFormat.h screens/account/AccountFormat.cpp
    screens/account/AccountViewModel.h screens/account/AccountViewModel.cpp)
