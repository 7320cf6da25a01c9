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
    readonly property bool anyShown: announcementVm.shown || bannersVm.trialShown || bannersVm.subscriptionShown
                                     || updateVm.shown
    visible: anyShown

    AnnouncementBannerViewModel { id: announcementVm }
    BannersViewModel { id: bannersVm }
    UpdateBannerViewModel { id: updateVm }

    ShownOnce {
        shown: announcementVm.shown
        Layout.fillWidth: true
        sourceComponent: Component { AnnouncementBanner { vm: announcementVm } }
    }
    ShownOnce {
        shown: bannersVm.trialShown
        Layout.fillWidth: true
        sourceComponent: Component { TrialBanner { vm: bannersVm } }
    }
    ShownOnce {
        shown: bannersVm.subscriptionShown
        Layout.fillWidth: true
        sourceComponent: Component { SubscriptionBanner { vm: bannersVm } }
    }
    ShownOnce {
        shown: updateVm.shown
        Layout.fillWidth: true
        sourceComponent: Component { UpdateBanner { vm: updateVm } }
    }
}
