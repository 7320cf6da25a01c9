import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Asks before a login method is deleted: "Cancel" or "Delete"; any other way
// of closing it counts as cancel. Buttons: `<objectName>-cancel`, `<objectName>-confirm`.
AppDialog {
    id: dialog
    property string body
    signal confirmed()
    // In a layout: a wrapped Label bound to availableWidth loops the
    // dialog's implicitHeight when the window resizes.
    ColumnLayout {
        width: dialog.availableWidth
        Label { Layout.fillWidth: true; text: dialog.body; wrapMode: Text.Wrap; color: AppTheme.onSurface }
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
            objectName: dialog.objectName + "-confirm"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            text: L10n.tr.amDelete
            onClicked: { dialog.close(); dialog.confirmed() }
        }
    }
}
