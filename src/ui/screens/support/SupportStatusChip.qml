import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A ticket's status as a small pill in the status's colour.
Rectangle {
    id: chip
    property string text
    property int tone: Tone.Muted
    readonly property color ink: AppTheme.toneTexts[tone]
    implicitHeight: 20
    implicitWidth: label.implicitWidth + 14
    radius: height / 2
    color: AppTheme.alpha(ink, 0.12)
    Label { id: label; textFormat: Text.PlainText; anchors.centerIn: parent; text: chip.text; color: chip.ink; font.pixelSize: 11; font.bold: true }
}
