import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One alternative way in: an icon and a one-line label; dimmed and inert when disabled.
AbstractButton {
    id: cell
    property string iconName
    property string label
    implicitHeight: 64
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) clicked()
    background: Rectangle {
        radius: 12
        color: cell.down ? Qt.rgba(0.5, 0.5, 0.5, 0.25) : Qt.rgba(0.5, 0.5, 0.5, 0.12)
    }
    contentItem: ColumnLayout {
        spacing: 4
        Icon { Layout.alignment: Qt.AlignHCenter; name: cell.iconName; color: Material.foreground }
        Label { Layout.alignment: Qt.AlignHCenter; text: cell.label; elide: Text.ElideRight; maximumLineCount: 1 }
    }
}
