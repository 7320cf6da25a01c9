import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A ticket's status as a small pill in the status's colour.
Rectangle {
    id: chip
    property string text
    // 0 primary, 1 tertiary, 2 secondary, 3 subdued
    property int colorRole: 3
    readonly property color ink: colorRole === 0 ? AppTheme.primary : colorRole === 1 ? AppTheme.tertiary
                               : colorRole === 2 ? AppTheme.secondary : AppTheme.onSurfaceVariant
    implicitHeight: 20
    implicitWidth: label.implicitWidth + 14
    radius: height / 2
    color: AppTheme.alpha(ink, 0.12)
    Label { id: label; anchors.centerIn: parent; text: chip.text; color: chip.ink; font.pixelSize: 11; font.bold: true }
}
