import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// The first ten payments, in the order received.
SubscriptionCard {
    id: card
    objectName: "subscription-payments-card"
    required property SubscriptionViewModel vm
    readonly property int phase: vm.paymentsState.phase

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Icon { name: "receipt_long"; size: 20; color: AppTheme.primary }
        Label {
            Layout.fillWidth: true
            text: L10n.tr.subscriptionHistory
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
        }
    }
    InlineFailure {
        objectName: "subscription-payments-failure"
        visible: card.phase === LoadState.Failed
        Layout.fillWidth: true
        text: card.vm.paymentsState.text
        textName: "subscription-payments-error"
        retryName: "subscription-payments-retry"
        onRetry: card.vm.reload()
    }
    Label {
        textFormat: Text.PlainText
        objectName: "subscription-payments-empty"
        Layout.fillWidth: true
        visible: card.phase === LoadState.Empty
        text: card.vm.paymentsState.text
        color: AppTheme.onSurfaceVariant
        horizontalAlignment: Text.AlignLeft
    }
    Repeater {
        objectName: "subscription-payments"
        model: card.vm.payments
        delegate: RowLayout {
            required property string amount
            required property string detail
            required property string status
            required property string icon
            required property int tone
            Layout.fillWidth: true
            spacing: 10
            Icon { name: parent.icon; size: 18; color: AppTheme.toneTexts[parent.tone] }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    textFormat: Text.PlainText
                    objectName: "payment-amount"
                    Layout.fillWidth: true
                    text: parent.parent.amount
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignLeft
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: parent.parent.detail
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
            }
            Label {
                textFormat: Text.PlainText
                text: parent.status
                color: AppTheme.toneTexts[parent.tone]
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
}
