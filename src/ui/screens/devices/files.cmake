list(APPEND TARVEX_UI_QML
    screens/devices/DevicesScreen.qml
    screens/devices/SessionsScreen.qml
    screens/devices/DeviceListTile.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/devices/DevicesRules.h screens/devices/DevicesRules.cpp
    screens/devices/DeviceRowsModel.h screens/devices/DeviceRowsModel.cpp
    screens/devices/AccountRecordsViewModel.h screens/devices/AccountRecordsViewModel.cpp
    screens/devices/DevicesViewModel.h screens/devices/DevicesViewModel.cpp
    screens/devices/SessionsViewModel.h screens/devices/SessionsViewModel.cpp)
