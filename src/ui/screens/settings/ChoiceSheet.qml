import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A single-choice sheet: a title and one row per choice, the current one
// marked; a row with a flag leads with the painted flag of its language.
BottomSheet {
    id: sheet
    property string title
    property var model
    property string current
    // The value marked; taken when the sheet opens.
    property string marked
    signal chosen(string value)
    parent: Overlay.overlay
    interactive: opened
    dragMargin: 0
    onAboutToShow: marked = current
    // The keyboard starts on the row in effect.
    onOpened: {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row && row.marked) {
                focusOn(row)
                return
            }
        }
        focusOn(rows.itemAt(0))
    }

    ColumnLayout {
        id: choiceColumn
        Layout.fillWidth: true
        spacing: 2
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: AppTheme.outlineVariant
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: sheet.title
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Repeater {
            id: rows
            model: sheet.model
            delegate: SheetChoiceRow {
                required property int index
                required property string value
                required property string label
                required flag
                objectName: sheet.objectName + "-" + index
                marked: value === sheet.marked
                text: label
                iconName: sheet.objectName === "language-sheet" ? "language" : ""
                onClicked: {
                    sheet.chosen(value)
                    sheet.close()
                }
            }
        }
    }
}
