import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// Asks before a device or a session goes: "Cancel" or the confirming
// action in the error colour. Any other way of closing it is a cancel.
// Buttons: `<objectName>-cancel`, `<objectName>-confirm`.
Dialog {
    id: dialog
    property string body
    property string confirmText
    property bool answered: false
    signal confirmed()
    signal cancelled()
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent.width - 32)
    modal: true
    Overlay.modal: DialogScrim {}
    Material.background: AppTheme.card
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
        AppButton {
            id: confirmButton
            objectName: dialog.objectName + "-confirm"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            highlighted: true
            Material.background: AppTheme.error
            text: dialog.confirmText
            // The text in the error colour's own contrast, in both themes.
            contentItem: Label {
                text: confirmButton.text
                font.family: confirmButton.font.family
                font.pixelSize: confirmButton.font.pixelSize
                font.weight: confirmButton.font.weight
                font.capitalization: Font.AllUppercase
                color: AppTheme.onError
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            onClicked: {
                dialog.answered = true
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
