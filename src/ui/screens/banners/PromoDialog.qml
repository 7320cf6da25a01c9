import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The trial strip's promo-code dialog.
AppDialog {
    id: dialog
    objectName: "promoDialog"
    title: L10n.tr.trialPromoDialogTitle
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    closePolicy: vm.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: field.forceActiveFocus()

    PromoDialogViewModel {
        id: vm
        onCloseRequested: dialog.close()
    }

    contentItem: ColumnLayout {
        spacing: 6
        AppTextField {
            id: field
            objectName: "promoDialog-input"
            error: vm.errorText.length > 0
            Layout.fillWidth: true
            placeholderText: L10n.tr.trialPromoHint
            font.capitalization: Font.AllUppercase
            inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
            enabled: !vm.busy
            Accessible.name: L10n.tr.trialPromoHint
            onAccepted: vm.apply(text)
        }
        Label {
            textFormat: Text.PlainText
            objectName: "promoDialog-error"
            Layout.fillWidth: true
            visible: text.length > 0
            text: vm.errorText
            color: AppTheme.error
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    footer: DialogButtonRow {
        AppButton {
            objectName: "promoDialog-cancel"
            flat: true
            text: L10n.tr.cancel
            enabled: !vm.busy
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.close()
        }
        AppButton {
            id: apply
            objectName: "promoDialog-apply"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            highlighted: true
            text: L10n.tr.trialPromoApply
            enabled: !vm.busy
            onClicked: vm.apply(field.text)
            contentItem: Item {
                implicitWidth: Math.max(label.implicitWidth, 16)
                implicitHeight: label.implicitHeight
                Label {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: !vm.busy
                    text: apply.text
                    color: AppTheme.onPrimary
                    font.weight: Font.DemiBold
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: vm.busy
                    running: vm.busy
                    width: 16
                    height: 16
                    Accessible.ignored: true
                }
            }
        }
    }
}
