import QtQuick
import Tarvex

// A Material icon drawn from the icon font by its ligature name. Icons that
// point along the reading direction (a megaphone, leaving, an arrow out) are
// mirrored right to left, as the layout is.
Text {
    id: icon
    textFormat: Text.PlainText
    property string name
    property real size: 24
    readonly property bool directional: ["campaign", "logout", "login", "exit_to_app", "north_east", "send",
                                         "reply", "open_in_new", "launch"].indexOf(name) >= 0
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.directional && L10n.rightToLeft ? -1 : 1
    }
}
