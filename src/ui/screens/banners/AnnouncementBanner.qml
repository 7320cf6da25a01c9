import QtQuick
import QtQuick.Controls
import Tarvex

// The backend's first current announcement; nothing without one.
BannerStrip {
    id: banner
    objectName: "announcementBanner"
    shown: vm.shown
    tone: vm.tone
    icon: vm.icon
    title: vm.title
    body: vm.body
    closable: vm.dismissible
    onCloseClicked: vm.dismiss()

    AnnouncementBannerViewModel { id: vm }

    StripButton {
        objectName: "announcement-cta"
        visible: vm.hasCta
        text: vm.ctaLabel
        tint: banner.foreground
        onClicked: vm.openCta()
    }
}
