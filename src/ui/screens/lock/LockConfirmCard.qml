import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A confirmation drawn inside the lock screen itself: popups live in the
// window's overlay, which the lock covers, so the lock's own questions
// cannot be popups. Modal within the lock; Escape closes it unanswered.
FocusScope {
    id: card
    property string title
    property string body
    property string cancelText
    property string confirmText
    property string namePrefix: objectName
    signal confirmed()
    visible: false
    anchors.fill: parent

    function open() { visible = true; cancelButton.forceActiveFocus() }
    function close() { visible = false }

    Keys.onEscapePressed: close()

    // The dialogs' own dim.
    DialogScrim { anchors.fill: parent }
    // Presses outside the card close it, as a dialog's would.
    MouseArea {
        anchors.fill: parent
        onClicked: card.close()
        Accessible.role: Accessible.Button
        Accessible.name: card.cancelText
    }
    Pane {
        anchors.centerIn: parent
        width: Math.min(420, card.width - 32)
        padding: 24
        background: Rectangle { color: AppTheme.card; radius: AppTheme.cardRadius }
        Accessible.role: Accessible.Dialog
        Accessible.name: card.title
        ColumnLayout {
            width: parent.width
            spacing: 16
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.body
                wrapMode: Text.Wrap
                color: AppTheme.onSurfaceVariant
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                AppButton {
                    id: cancelButton
                    objectName: card.namePrefix + "-cancel"
                    flat: true
                    // As written and in the accent, as in every dialog's
                    // button row.
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppTheme.primary
                    text: card.cancelText
                    onClicked: card.close()
                }
                // Its answer signs out and erases the lock: the dialogs' one
                // destructive button, in the error colour.
                DangerButton {
                    objectName: card.namePrefix + "-confirm"
                    text: card.confirmText
                    onClicked: { card.close(); card.confirmed() }
                }
            }
        }
    }
}
