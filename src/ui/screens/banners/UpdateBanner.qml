import QtQuick
import QtQuick.Controls
import Tarvex

// A newer client version; a tap opens its download page, Later snoozes it.
BannerStrip {
    objectName: "updateBanner"
    required property UpdateBannerViewModel vm
    shown: vm.shown
    tone: Tone.News
    icon: "system_update"
    title: vm.title
    body: L10n.tr.updateBannerSubtitle
    bodyOneLine: true
    tappable: true
    onTapped: vm.open()
    closable: true
    closeTip: L10n.tr.updateLater
    onCloseClicked: vm.snooze()
}
