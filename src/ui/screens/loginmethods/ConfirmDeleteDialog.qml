import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Asks before a login method is deleted: "Cancel" or "Delete"; any other way
// of closing it counts as cancel. Buttons: `<objectName>-cancel`, `<objectName>-confirm`.
Dialog {
    id: dialog
    property string body
    signal confirmed()
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent.width - 32)
    modal: true
    Overlay.modal: DialogScrim {}
    Material.background: AppTheme.card
    // In a layout: a wrapped Label bound to availableWidth loops the
    // dialog's implicitHeight when the window resizes.
    ColumnLayout {
        width: dialog.availableWidth
        Label { Layout.fillWidth: true; text: dialog.body; wrapMode: Text.Wrap; color: AppTheme.onSurface }
    }
    footer: DialogButtonBox {
        AppButton { objectName: dialog.objectName + "-cancel"; flat: true; text: L10n.tr.cancel; onClicked: dialog.close() }
        AppButton {
            objectName: dialog.objectName + "-confirm"
            highlighted: true
            Material.background: AppTheme.error
            text: L10n.tr.amDelete
            onClicked: { dialog.close(); dialog.confirmed() }
        }
    }
}
