import QtQuick
import QtQuick.Controls
import Tarvex

// A round icon button with a tooltip; the tooltip is its accessible name.
ToolButton {
    id: button
    property string iconName
    property string tip
    property color iconColor: AppTheme.onSurface
    contentItem: Icon { name: button.iconName; color: button.iconColor; size: 22 }
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: if (enabled) clicked()
}
