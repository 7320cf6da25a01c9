list(APPEND TARVEX_UI_QML
    screens/stats/StatsScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/stats/StatsLog.h screens/stats/StatsLog.cpp
    screens/stats/StatsFormat.h screens/stats/StatsFormat.cpp
    screens/stats/StatsNodeModel.h screens/stats/StatsNodeModel.cpp
    screens/stats/UsageBarChart.h screens/stats/UsageBarChart.cpp
    screens/stats/StatsViewModel.h screens/stats/StatsViewModel.cpp)
