import QtQuick
import QtQuick.Controls
import Tarvex

// The outline a control shows while it has the keyboard's focus (reached by
// Tab, not by a click). Declared inside the control it rings.
Rectangle {
    id: ring
    property Item control: parent
    property real cornerRadius: AppTheme.controlRadius
    anchors.fill: parent
    z: 10
    visible: control && control.visualFocus
    radius: cornerRadius
    color: AppTheme.clear
    border.width: 2
    border.color: AppTheme.primary
    Accessible.ignored: true
}
