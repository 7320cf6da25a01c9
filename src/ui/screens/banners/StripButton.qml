import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A compact text button of a banner strip, in the strip's colour, bold, its
// label as written.
AppButton {
    property color tint: AppTheme.primary
    flat: true
    topInset: 0
    bottomInset: 0
    implicitHeight: 32
    // As wide as its label: the style's minimum width would centre a short
    // label ("Pay") in extra room and set it in from the strip's title.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 8
    rightPadding: 8
    font.bold: true
    Material.foreground: tint
}
