list(APPEND TARVEX_UI_QML
    screens/support/SupportScreen.qml
    screens/support/SupportTicketsScreen.qml
    screens/support/TicketThreadScreen.qml
    screens/support/SupportStatusChip.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/support/SupportRules.h screens/support/SupportRules.cpp
    screens/support/SupportSlot.h
    screens/support/SupportRowsModel.h screens/support/SupportRowsModel.cpp
    screens/support/SupportFormViewModel.h screens/support/SupportFormViewModel.cpp
    screens/support/SupportTicketsViewModel.h screens/support/SupportTicketsViewModel.cpp)
