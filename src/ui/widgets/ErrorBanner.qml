import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// An error-coloured box with an icon and the message; hidden without one.
Rectangle {
    id: banner
    objectName: "errorBanner"
    property string message
    visible: message.length > 0
    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: Qt.rgba(0.9, 0.2, 0.2, 0.12)
    border.color: Qt.rgba(0.9, 0.2, 0.2, 0.5)
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        Icon { name: "error_outline"; color: Material.color(Material.Red); size: 20 }
        Label {
            Layout.fillWidth: true
            text: banner.message
            wrapMode: Text.Wrap
            color: Material.color(Material.Red)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
