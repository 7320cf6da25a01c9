import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Redeeming a promo code; the result shows under the field.
SubscriptionCard {
    id: card
    objectName: "subscription-promo-card"
    required property SubscriptionViewModel vm

    Connections {
        target: card.vm
        function onPromoRedeemed() { field.clear() }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Icon { name: "local_offer"; size: 20; color: AppTheme.primary }
        Label {
            Layout.fillWidth: true
            text: L10n.tr.promoCode
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
        }
    }
    AppTextField {
        id: field
        objectName: "subscription-promo-input"
        error: card.vm.promoErrorText.length > 0
        Layout.fillWidth: true
        placeholderText: L10n.tr.promoCodeHint
        font.capitalization: Font.AllUppercase
        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        enabled: !card.vm.promoBusy
        Accessible.name: L10n.tr.promoCode
        onAccepted: card.vm.redeemPromo(text)
    }
    Label {
        textFormat: Text.PlainText
        objectName: "subscription-promo-success"
        Layout.fillWidth: true
        visible: text.length > 0
        text: card.vm.promoSuccessText
        color: AppTheme.primary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Label {
        textFormat: Text.PlainText
        objectName: "subscription-promo-error"
        Layout.fillWidth: true
        visible: text.length > 0
        text: card.vm.promoErrorText
        color: AppTheme.error
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    AppButton {
        id: apply
        objectName: "subscription-promo-apply"
        highlighted: true
        text: L10n.tr.promoApply
        enabled: !card.vm.promoBusy
        onClicked: card.vm.redeemPromo(field.text)
        contentItem: Item {
            implicitWidth: Math.max(label.implicitWidth, 18)
            implicitHeight: label.implicitHeight
            Label {
                id: label
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: !card.vm.promoBusy
                text: apply.text
                color: AppTheme.onPrimary
                font.weight: Font.DemiBold
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: card.vm.promoBusy
                running: card.vm.promoBusy
                width: 18
                height: 18
                Accessible.ignored: true
            }
        }
    }
}
