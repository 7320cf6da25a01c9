import QtQuick
import Tarvex

// A Material icon drawn from the icon font by its ligature name.
Text {
    textFormat: Text.PlainText
    property string name
    property real size: 24
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
