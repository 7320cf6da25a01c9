import QtQuick
import QtQuick.Controls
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
        radius: AppTheme.controlRadius
        color: cell.down ? AppTheme.selectedBackground : AppTheme.fieldFill
        border.width: AppTheme.borderWidth
        border.color: cell.visualFocus ? AppTheme.primary : AppTheme.outlineVariant
    }
    // The icon at one height in every cell, whatever the script of the label
    // beside it (a Persian line is taller than a Latin one): the icon is
    // placed from the top, the label centred in the room below it.
    contentItem: Item {
        Icon {
            id: cellIcon
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            name: cell.iconName
            color: AppTheme.onSurface
        }
        Label {
            textFormat: Text.PlainText
            anchors { left: parent.left; right: parent.right; top: cellIcon.bottom; bottom: parent.bottom; leftMargin: 8; rightMargin: 8 }
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: cell.label
            color: AppTheme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
