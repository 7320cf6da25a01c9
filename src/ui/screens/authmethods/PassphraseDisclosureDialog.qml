import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A passphrase just linked to the account, shown once; only "I've saved it"
// closes it. The window holds it, so it opens wherever the user is when the
// link ends, also after leaving the login-methods screen.
AppDialog {
    id: disclosure
    objectName: "am-disclosure"
    preferredWidth: 440
    closePolicy: Popup.NoAutoClose
    visible: NewCredentials.passphraseShown
    title: L10n.tr.amSavePassphraseTitle
    ColumnLayout {
        width: disclosure.availableWidth
        spacing: 10
        Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: L10n.tr.amPassphraseDisclosureBody; color: AppTheme.onSurface }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: value.implicitHeight + 20
            radius: AppTheme.controlRadius
            color: AppTheme.primaryContainer
            TextEdit {
                id: value
                textFormat: TextEdit.PlainText
                objectName: "am-disclosure-value"
                anchors.fill: parent
                anchors.margins: 10
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: NewCredentials.linkedPassphrase
                font.family: AppTheme.monoFamily
                color: AppTheme.onPrimaryContainer
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                // The keyboard's copy takes the secret road too.
                Keys.onPressed: (event) => {
                    if (event.matches(StandardKey.Copy)) {
                        event.accepted = true
                        NewCredentials.copySelectedLinkedPassphrase(selectedText)
                    }
                }
            }
        }
        AppButton {
            id: copyButton
            objectName: "am-disclosure-copy"
            flat: true
            text: L10n.tr.copy
            contentItem: Row {
                spacing: 6
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "content_copy"
                    size: 18
                    color: AppTheme.onSurface
                }
                Label {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: copyButton.text
                    font: copyButton.font
                    color: AppTheme.onSurface
                }
            }
            onClicked: NewCredentials.copyLinkedPassphrase()
        }
    }
    footer: DialogButtonRow {
        AppButton { objectName: "am-disclosure-saved"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole; highlighted: true; text: L10n.tr.amIveSaved; onClicked: NewCredentials.closePassphrase() }
    }
}
