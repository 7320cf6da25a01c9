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
            // Filling, so that the column takes the row's width (a nested
            // layout grows no wider than its children ask).
            Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: card.label; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
            TextEdit {
                textFormat: TextEdit.PlainText
                objectName: card.objectName + "-value"
                // As wide as its text and placed by the layout, under its
                // label at the start side in either direction: a full-width
                // edit placed its Latin text by its own rule, at the end.
                Layout.maximumWidth: parent.width
                Layout.alignment: Qt.AlignLeft
                text: card.value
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
