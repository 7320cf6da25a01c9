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
    onAboutToShow: answered = false
    onClosed: if (!answered) cancelled()

    Label {
        objectName: dialog.objectName + "-body"
        width: dialog.availableWidth
        text: dialog.body
        wrapMode: Text.Wrap
        color: AppTheme.onSurface
    }
    footer: DialogButtonBox {
        AppButton {
            objectName: dialog.objectName + "-cancel"
            flat: true
            text: L10n.tr.cancel
            onClicked: dialog.close()
        }
        AppButton {
            objectName: dialog.objectName + "-confirm"
            highlighted: true
            Material.background: AppTheme.error
            Material.foreground: AppTheme.onError
            text: dialog.confirmText
            onClicked: {
                dialog.answered = true
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
