import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A full-width filled button; while loading it shows a small ring and is inert.
AppButton {
    id: button
    property bool loading: false
    implicitHeight: 54
    highlighted: true
    enabled: !loading
    Material.background: Material.accentColor
    contentItem: Item {
        implicitHeight: 24
        Label {
            anchors.centerIn: parent
            visible: !button.loading
            text: button.text
            color: "white"
            font.weight: Font.DemiBold
        }
        BusyIndicator {
            anchors.centerIn: parent
            Accessible.ignored: true
            visible: button.loading
            running: button.loading
            width: 24; height: 24
            Material.accent: "white"
        }
    }
}
