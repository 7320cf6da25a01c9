list(APPEND TARVEX_UI_QML
    screens/speedtest/SpeedTestScreen.qml
    screens/speedtest/SpeedTestPhaseChip.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/speedtest/SpeedTestFormat.h screens/speedtest/SpeedTestFormat.cpp
    screens/speedtest/SpeedTestResultModel.h screens/speedtest/SpeedTestResultModel.cpp
    screens/speedtest/SpeedTestViewModel.h screens/speedtest/SpeedTestViewModel.cpp)
