import QtQuick
import QtQuick.Controls
import Tarvex

// Days left on a trial, or access that has lapsed with a way to enter a
// promo code; both lead to the cabinet's subscription page.
BannerStrip {
    id: banner
    objectName: "trialBanner"
    required property BannersViewModel vm
    shown: vm.trialShown
    tone: vm.trialTone
    icon: vm.trialIcon
    title: vm.trialTitle
    body: vm.trialBody
    tappable: true
    onTapped: vm.openSubscriptionPage()

    StripButton {
        objectName: "trial-promo"
        visible: banner.vm.trialLapsed
        text: L10n.tr.trialPromoButton
        tint: banner.foreground
        onClicked: promoDialog.createObject(banner).open()
    }
    StripButton {
        objectName: "trial-pay"
        text: L10n.tr.trialBannerPay
        tint: banner.foreground
        onClicked: banner.vm.openSubscriptionPage()
    }

    Component {
        id: promoDialog
        PromoDialog { onClosed: destroy() }
    }
}
