import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One disclosed credential: its label, the value as selectable monospace
// text and a copy button named `<objectName>-copy`. The keyboard's copy of a
// selection goes to `copySelection`, so that the screen puts it on the
// clipboard the way its button does (a secret marked and taken off again).
GroupCard {
    id: card
    property string label
    property string value
    padding: 12
    signal copy()
    signal copySelection(string selected)

    RowLayout {
        id: column
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label { textFormat: Text.PlainText; text: card.label; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
            TextEdit {
                textFormat: TextEdit.PlainText
                objectName: card.objectName + "-value"
                Layout.fillWidth: true
                text: card.value
                // Set, so that it mirrors: the Latin value stands under its
                // label, at the start side, in Persian too.
                horizontalAlignment: TextEdit.AlignLeft
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: AppTheme.monoFamily
                font.pixelSize: 17
                color: AppTheme.onSurface
                selectionColor: AppTheme.primary
                selectedTextColor: AppTheme.onPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: card.label + ": " + card.value
                Keys.onPressed: (event) => {
                    if (event.matches(StandardKey.Copy)) {
                        event.accepted = true
                        card.copySelection(selectedText)
                    }
                }
            }
        }
        AppIconButton {
            objectName: card.objectName + "-copy"
            iconName: "content_copy"
            tip: L10n.tr.copy
            onClicked: card.copy()
        }
    }
}
