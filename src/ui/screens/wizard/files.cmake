list(APPEND TARVEX_UI_QML
    screens/wizard/SetupWizard.qml
    screens/wizard/WizardChoiceTile.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/wizard/WizardRules.h screens/wizard/WizardRules.cpp
    screens/wizard/SetupWizardViewModel.h screens/wizard/SetupWizardViewModel.cpp)
