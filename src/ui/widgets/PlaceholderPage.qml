import QtQuick
import QtQuick.Controls
import Tarvex

// Stands in for a screen that is not built yet.
Page {
    id: page
    Label {
        anchors.centerIn: parent
        text: page.title
        font.pixelSize: 22
    }
}
