import QtQuick
import QtQuick.Controls
import Tarvex

// A modal sheet that slides up from the bottom edge; in a wide window it is
// the theme's sheet width, centred, so its rows stay together.
Drawer {
    edge: Qt.BottomEdge
    width: parent ? Math.min(parent.width, AppTheme.sheetWidth) : 0
    x: parent ? (parent.width - width) / 2 : 0
    height: Math.min(implicitHeight, parent ? parent.height * 0.9 : implicitHeight)
    modal: true
    Overlay.modal: DialogScrim {}
    interactive: true
    padding: 20
    background: Rectangle {
        color: AppTheme.card
        radius: AppTheme.cardRadius
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
    }
}
