list(APPEND TARVEX_UI_QML
    screens/routes/RoutesScreen.qml
    screens/routes/LocationsView.qml
    screens/routes/CountryRow.qml
    screens/routes/PingChip.qml
    screens/routes/PoliciesView.qml
    screens/routes/PolicyRow.qml
    screens/routes/DomainDialog.qml
    screens/routes/NetworkView.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/routes/RoutesFormat.h screens/routes/RoutesFormat.cpp
    screens/routes/CountryNames.h screens/routes/CountryNames.cpp
    screens/routes/RoutesLog.h screens/routes/RoutesLog.cpp
    screens/routes/LocationRowsModel.h screens/routes/LocationRowsModel.cpp
    screens/routes/LocationsViewModel.h screens/routes/LocationsViewModel.cpp
    screens/routes/PoliciesViewModel.h screens/routes/PoliciesViewModel.cpp
    screens/routes/NetworkSettingsViewModel.h screens/routes/NetworkSettingsViewModel.cpp)

# Country flags for the location cards, from Debian's iso-flags-svg (public
# domain) at build time, so every build carries them.
set(TARVEX_FLAG_DIR /usr/share/iso-flags-svg/country-4x3)
file(GLOB TARVEX_FLAG_FILES ${TARVEX_FLAG_DIR}/[a-z][a-z].svg)
foreach(flag ${TARVEX_FLAG_FILES})
  get_filename_component(flag_name ${flag} NAME)
  set_source_files_properties(${flag} PROPERTIES QT_RESOURCE_ALIAS ${flag_name})
endforeach()
qt_add_resources(tarvex_ui tarvex_flags PREFIX /tarvex/flags FILES ${TARVEX_FLAG_FILES})
