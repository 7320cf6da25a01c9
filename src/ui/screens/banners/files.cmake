list(APPEND TARVEX_UI_QML
    screens/banners/ConnectBanners.qml
    screens/banners/BannerStrip.qml
    screens/banners/StripButton.qml
    screens/banners/AnnouncementBanner.qml
    screens/banners/TrialBanner.qml
    screens/banners/SubscriptionBanner.qml
    screens/banners/UpdateBanner.qml
    screens/banners/PromoDialog.qml)
list(APPEND TARVEX_UI_SOURCES
    screens/banners/BannerLook.h screens/banners/BannerLook.cpp
    screens/banners/AnnouncementBannerViewModel.h screens/banners/AnnouncementBannerViewModel.cpp
    screens/banners/UpdateBannerViewModel.h screens/banners/UpdateBannerViewModel.cpp
    screens/banners/BannersViewModel.h screens/banners/BannersViewModel.cpp
    screens/banners/PromoDialogViewModel.h screens/banners/PromoDialogViewModel.cpp)
