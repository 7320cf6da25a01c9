import QtQuick
import QtQuick.Controls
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
        radius: AppTheme.controlRadius
        color: cell.down ? AppTheme.selectedBackground : AppTheme.fieldFill
        border.width: AppTheme.borderWidth
        border.color: cell.visualFocus ? AppTheme.primary : AppTheme.outlineVariant
    }
    contentItem: ColumnLayout {
        spacing: 4
        Icon { Layout.alignment: Qt.AlignHCenter; name: cell.iconName; color: AppTheme.onSurface }
        Label { textFormat: Text.PlainText; Layout.alignment: Qt.AlignHCenter; text: cell.label; color: AppTheme.onSurface; elide: Text.ElideRight; maximumLineCount: 1 }
    }
}
