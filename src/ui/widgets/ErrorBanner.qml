import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// An error-coloured box with an icon and the message; hidden without one.
Rectangle {
    id: banner
    objectName: "errorBanner"
    property string message
    visible: message.length > 0
    implicitHeight: row.implicitHeight + 20
    radius: AppTheme.controlRadius
    color: AppTheme.alpha(AppTheme.error, 0.12)
    border.color: AppTheme.alpha(AppTheme.error, 0.5)
    border.width: AppTheme.borderWidth
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        Icon { name: "error_outline"; color: AppTheme.error; size: 20 }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: banner.message
            wrapMode: Text.Wrap
            color: AppTheme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
