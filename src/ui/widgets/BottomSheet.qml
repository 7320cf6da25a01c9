import QtQuick
import QtQuick.Controls
import Tarvex

// A modal sheet that slides up from the bottom edge.
Drawer {
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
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
