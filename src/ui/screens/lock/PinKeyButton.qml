import QtQuick
import QtQuick.Controls
import Tarvex

// One round outlined key of the PIN keypad: a digit, or an icon with a name.
AppButton {
    id: key
    property string iconName
    // The name of an icon key for screen readers.
    property string label
    width: 72
    height: 72
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    flat: true
    font.pixelSize: 24
    Accessible.name: iconName.length > 0 ? label : text
    // A key that takes no press (the wait after wrong PINs) looks so.
    opacity: enabled ? 1 : 0.38
    background: Rectangle {
        radius: Math.min(width, height) / 2
        color: key.down ? AppTheme.selectedBackground : AppTheme.windowBackground
        border.width: key.iconName.length > 0 ? 0 : 1
        border.color: key.visualFocus ? AppTheme.primary : AppTheme.outlineVariant
    }
    contentItem: Item {
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: key.iconName.length === 0
            text: key.text
            font: key.font
            color: AppTheme.onSurface
        }
        Icon {
            anchors.centerIn: parent
            visible: key.iconName.length > 0
            name: key.iconName
            size: 28
            color: AppTheme.onSurfaceVariant
        }
    }
}
