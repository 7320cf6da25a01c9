list(APPEND TARVEX_UI_QML
    screens/referral/ReferralScreen.qml
    screens/referral/ReferralStatsScreen.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/referral/ReferralRules.h screens/referral/ReferralRules.cpp
    screens/referral/InviteeListModel.h screens/referral/InviteeListModel.cpp
    screens/referral/ReferralLoad.h screens/referral/ReferralLoad.cpp
    screens/referral/ReferralViewModel.h screens/referral/ReferralViewModel.cpp
    screens/referral/ReferralStatsViewModel.h screens/referral/ReferralStatsViewModel.cpp)
