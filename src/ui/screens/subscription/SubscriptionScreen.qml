import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The account's billing state as the backend reports it: the status card,
// the promo card and the payment history. Plans are bought on the web.
Page {
    id: page
    objectName: "subscriptionScreen"
    signal back()

    SubscriptionViewModel { id: viewModel }

    background: Rectangle { color: AppTheme.windowBackground }

    header: BackTitleBar {
        objectName: "subscription"
        title: L10n.tr.subscription
        onBack: page.back()
    }

    BusyIndicator {
        objectName: "subscription-spinner"
        anchors.centerIn: parent
        visible: viewModel.spinnerShown
        running: viewModel.spinnerShown
        Accessible.ignored: true
    }

    PullRefreshFlickable {
        id: flick
        objectName: "subscription-content"
        anchors.fill: parent
        visible: !viewModel.spinnerShown
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        onRefreshRequested: viewModel.reload()

        ColumnLayout {
            id: column
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, 640)
            spacing: 14

            // A load that is replaced while the cards stay on screen.
            ProgressBar {
                Layout.fillWidth: true
                visible: viewModel.loading && !viewModel.spinnerShown
                indeterminate: visible
                Accessible.ignored: true
            }

            SubscriptionStatusCard { Layout.fillWidth: true; vm: viewModel }
            PromoCard { Layout.fillWidth: true; vm: viewModel }
            PaymentsCard { Layout.fillWidth: true; vm: viewModel }
        }
    }
}
