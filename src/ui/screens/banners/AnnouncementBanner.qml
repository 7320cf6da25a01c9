import QtQuick
import QtQuick.Controls
import Tarvex

// The backend's first current announcement; nothing without one.
BannerStrip {
    id: banner
    objectName: "announcementBanner"
    required property AnnouncementBannerViewModel vm
    shown: vm.shown
    tone: vm.tone
    icon: vm.icon
    title: vm.title
    body: vm.body
    closable: vm.dismissible
    onCloseClicked: vm.dismiss()

    StripButton {
        objectName: "announcement-cta"
        visible: banner.vm.hasCta
        text: banner.vm.ctaLabel
        tint: banner.foreground
        onClicked: banner.vm.openCta()
    }
}
