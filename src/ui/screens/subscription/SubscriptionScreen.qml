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

    // The spinner only: each card shows its own failure.
    LoadStateView {
        objectName: "subscription-state"
        load: viewModel.loadState
        anchors.fill: parent
        onRetry: viewModel.reload()
    }

    PullRefreshFlickable {
        id: flick
        objectName: "subscription-content"
        anchors.fill: parent
        visible: viewModel.loadState.phase !== LoadState.Loading
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        onRefreshRequested: viewModel.reload()

        ColumnLayout {
            id: column
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, AppTheme.contentWidth)
            spacing: 14

            // A load that is replaced while the cards stay on screen.
            ProgressBar {
                Layout.fillWidth: true
                visible: viewModel.loadState.busy && viewModel.loadState.phase !== LoadState.Loading
                indeterminate: visible
                Accessible.ignored: true
            }

            SubscriptionStatusCard { Layout.fillWidth: true; vm: viewModel }
            PromoCard { Layout.fillWidth: true; vm: viewModel }
            PaymentsCard { Layout.fillWidth: true; vm: viewModel }
        }
    }
}
