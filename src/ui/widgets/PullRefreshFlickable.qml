import QtQuick
import QtQuick.Controls
import Tarvex

// A vertical flickable whose content, pulled down past the top and let go,
// asks for a reload.
Flickable {
    id: flick
    signal refreshRequested()
    property real threshold: 64

    boundsBehavior: Flickable.DragOverBounds
    flickableDirection: Flickable.VerticalFlick
    clip: true
    onDragEnded: if (verticalOvershoot < -threshold) refreshRequested()
    ScrollBar.vertical: ScrollBar {}

    Icon {
        name: "refresh"
        size: 24
        color: AppTheme.primary
        anchors.horizontalCenter: parent.horizontalCenter
        y: flick.verticalOvershoot / 2 - size / 2
        visible: flick.verticalOvershoot < -8
        opacity: Math.min(1, -flick.verticalOvershoot / flick.threshold)
    }
}
