import QtQuick
import QtQuick.Layouts
import Tarvex

// The connect screen's banners below the kill-switch warning: the
// announcement, the trial, the subscription and the update, in this order.
// Each takes no space while it has nothing to show.
ColumnLayout {
    id: column
    objectName: "connectBanners"
    spacing: 8
    // The strips' own flags: `visible` of a child also follows this column.
    visible: announcement.shown || trial.shown || subscription.shown || update.shown

    BillingBannersViewModel { id: billing }

    AnnouncementBanner { id: announcement; Layout.fillWidth: true }
    TrialBanner { id: trial; vm: billing; Layout.fillWidth: true }
    SubscriptionBanner { id: subscription; vm: billing; Layout.fillWidth: true }
    UpdateBanner { id: update; Layout.fillWidth: true }
}
