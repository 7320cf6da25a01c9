import QtQuick
import QtQuick.Controls
import Tarvex

// A count badge; hidden below 1.
Rectangle {
    property int count: 0
    visible: count >= 1
    height: 16
    width: Math.max(16, countLabel.implicitWidth + 8)
    radius: 8
    color: AppTheme.error
    Label {
        id: countLabel
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: String(parent.count)
        color: AppTheme.onError
        font.pixelSize: 10
        font.bold: true
        // The count reaches screen readers through the control that carries the badge.
        Accessible.ignored: true
    }
}
