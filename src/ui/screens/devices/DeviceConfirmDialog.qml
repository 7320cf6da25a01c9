import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// Asks before a device or a session goes: "Cancel" or the confirming
// action in the error colour. Any other way of closing it is a cancel.
// Buttons: `<objectName>-cancel`, `<objectName>-confirm`.
AppDialog {
    id: dialog
    property string body
    property string confirmText
    property bool answered: false
    signal confirmed()
    signal cancelled()
    onAboutToShow: answered = false
    onClosed: if (!answered) cancelled()

    Label {
        objectName: dialog.objectName + "-body"
        width: dialog.availableWidth
        text: dialog.body
        wrapMode: Text.Wrap
        color: AppTheme.onSurface
    }
    footer: DialogButtonRow {
        AppButton {
            objectName: dialog.objectName + "-cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            flat: true
            text: L10n.tr.cancel
            onClicked: dialog.close()
        }
        DangerButton {
            id: confirmButton
            objectName: dialog.objectName + "-confirm"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            text: dialog.confirmText
            onClicked: {
                dialog.answered = true
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
