import QtQuick
import QtQuick.Controls
import Tarvex

// A page with a centred progress spinner.
Page {
    objectName: "spinnerPage"
    BusyIndicator {
        anchors.centerIn: parent
        running: parent.visible
        Accessible.name: "Loading"
    }
}
