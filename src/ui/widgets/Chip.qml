import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A pill with an icon, a one-line text and an optional trailing icon or text.
AbstractButton {
    id: chip
    property color fill
    property color edge
    property string leadingIcon
    property string trailingIcon
    property string trailingText
    property bool bold: false
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    background: Rectangle { radius: height / 2; color: chip.fill; border.color: chip.edge; border.width: 1 }
    contentItem: RowLayout {
        spacing: 8
        Icon { Layout.leftMargin: 12; name: chip.leadingIcon; size: 20; color: "#00E676" }
        Label {
            Layout.fillWidth: true
            text: chip.text
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            font.weight: chip.bold ? Font.DemiBold : Font.Normal
        }
        Icon { visible: chip.trailingIcon.length > 0; Layout.rightMargin: 12; name: chip.trailingIcon; size: 20; color: "#00E676" }
        Label { visible: chip.trailingText.length > 0; Layout.rightMargin: 14; text: chip.trailingText; color: "#00C853"; font.weight: Font.DemiBold }
    }
}
