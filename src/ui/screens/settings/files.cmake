list(APPEND TARVEX_UI_QML
    screens/settings/SettingsScreen.qml
    screens/settings/ChoiceSheet.qml
    screens/settings/LicencesScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/settings/SettingsFormat.h screens/settings/SettingsFormat.cpp
    screens/settings/SettingsViewModel.h screens/settings/SettingsViewModel.cpp)
