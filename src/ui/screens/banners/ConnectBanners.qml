import QtQuick
import QtQuick.Layouts
import Tarvex

// The connect screen's banners below the kill-switch warning: the
// announcement, the trial, the subscription and the update, in this order.
// Each takes no space while it has nothing to show, and is built the first
// time it has something.
ColumnLayout {
    id: column
    objectName: "connectBanners"
    spacing: 8
    // The strips' own flags: `visible` of a child also follows this column.
    readonly property bool anyShown: announcementVm.shown || billingVm.trialShown || billingVm.subscriptionShown
                                     || updateVm.shown
    visible: anyShown

    AnnouncementBannerViewModel { id: announcementVm }
    BillingBannersViewModel { id: billingVm }
    UpdateBannerViewModel { id: updateVm }

    ShownOnce {
        shown: announcementVm.shown
        Layout.fillWidth: true
        sourceComponent: Component { AnnouncementBanner { vm: announcementVm } }
    }
    ShownOnce {
        shown: billingVm.trialShown
        Layout.fillWidth: true
        sourceComponent: Component { TrialBanner { vm: billingVm } }
    }
    ShownOnce {
        shown: billingVm.subscriptionShown
        Layout.fillWidth: true
        sourceComponent: Component { SubscriptionBanner { vm: billingVm } }
    }
    ShownOnce {
        shown: updateVm.shown
        Layout.fillWidth: true
        sourceComponent: Component { UpdateBanner { vm: updateVm } }
    }
}
