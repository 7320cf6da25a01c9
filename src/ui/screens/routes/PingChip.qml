import QtQuick
import QtQuick.Controls
import Tarvex

// A latency in its class colour: the text on a tint of that colour.
Rectangle {
    id: chip
    property string text
    property int tone: Tone.Muted
    readonly property color toneColor: AppTheme.tones[tone]
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 7
    color: AppTheme.alpha(toneColor, 0.10)
    border.width: 1
    border.color: AppTheme.alpha(toneColor, 0.35)
    Label {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: chip.text
        color: AppTheme.toneTexts[chip.tone]
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
