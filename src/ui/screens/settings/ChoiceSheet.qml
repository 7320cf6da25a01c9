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
            model: sheet.model
            delegate: RadioDelegate {
                required property int index
                required property string value
                required property string label
                required property string flag
                objectName: sheet.objectName + "-" + index
                Layout.fillWidth: true
                checkable: false
                checked: value === sheet.marked
                text: label
                Accessible.name: label
                Accessible.onPressAction: clicked()
                contentItem: RowLayout {
                    spacing: 12
                    LocaleFlag { visible: flag.length > 0; code: flag; implicitWidth: 28; implicitHeight: 19.6 }
                    Icon { visible: flag.length === 0 && sheet.objectName === "language-sheet"; name: "language"; size: 20; color: AppTheme.onSurfaceVariant }
                    Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: label; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignLeft }
                }
                onClicked: {
                    sheet.chosen(value)
                    sheet.close()
                }
            }
        }
    }
}
