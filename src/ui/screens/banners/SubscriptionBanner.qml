import QtQuick
import QtQuick.Controls
import Tarvex

// A paid subscription that has ended or ends within 7 days; leads to the
// cabinet's billing page.
BannerStrip {
    id: banner
    objectName: "subscriptionBanner"
    required property BannersViewModel vm
    shown: vm.subscriptionShown
    tone: vm.subscriptionTone
    icon: vm.subscriptionIcon
    title: vm.subscriptionTitle
    body: vm.subscriptionBody
    tappable: true
    onTapped: vm.openBillingPage()

    StripButton {
        objectName: "subscription-renew"
        text: L10n.tr.subscriptionRenew
        tint: banner.foreground
        onClicked: banner.vm.openBillingPage()
    }
}
