list(APPEND TARVEX_UI_QML
    screens/subscription/SubscriptionScreen.qml
    screens/subscription/SubscriptionCard.qml
    screens/subscription/CabinetButton.qml
    screens/subscription/SubscriptionStatusCard.qml
    screens/subscription/PromoCard.qml
    screens/subscription/PaymentsCard.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/subscription/SubscriptionRules.h screens/subscription/SubscriptionRules.cpp
    screens/subscription/PromoRedeem.h screens/subscription/PromoRedeem.cpp
    screens/subscription/PaymentListModel.h screens/subscription/PaymentListModel.cpp
    screens/subscription/SubscriptionViewModel.h screens/subscription/SubscriptionViewModel.cpp)
