import QtQuick
import QtQuick.Controls
import Tarvex

// A page with a centred progress spinner.
Page {
    objectName: "spinnerPage"
    BusyIndicator {
        objectName: "spinnerPage-indicator"
        anchors.centerIn: parent
        running: parent.visible
        Accessible.name: L10n.tr.loading
    }
}
