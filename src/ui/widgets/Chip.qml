import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A pill with an icon, a one-line text and an optional trailing icon or
// text; icons and the trailing text are in the accent colour.
AbstractButton {
    id: chip
    property color fill: AppTheme.card
    property color edge: AppTheme.outlineVariant
    property color accent: AppTheme.goodText
    property string leadingIcon
    property string trailingIcon
    property string trailingText
    property bool bold: false
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    background: Rectangle { radius: height / 2; color: chip.fill; border.color: chip.edge; border.width: AppTheme.borderWidth }
    FocusRing { cornerRadius: height / 2 }
    contentItem: RowLayout {
        spacing: 8
        Icon { Layout.leftMargin: 12; name: chip.leadingIcon; size: 20; color: chip.accent }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: chip.text
            color: AppTheme.onSurface
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            font.weight: chip.bold ? Font.DemiBold : Font.Normal
        }
        Icon { visible: chip.trailingIcon.length > 0; Layout.rightMargin: 12; name: chip.trailingIcon; size: 20; color: chip.accent }
        Label { textFormat: Text.PlainText; visible: chip.trailingText.length > 0; Layout.rightMargin: 14; text: chip.trailingText; color: chip.accent; font.weight: Font.DemiBold }
    }
}
