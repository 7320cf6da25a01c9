import QtQuick
import QtQuick.Controls
import Tarvex

// A setting's title followed by its help button. The title wraps when space
// is short; the button stays right after it.
Item {
    id: row
    property string title
    property string body
    property string when
    property alias font: label.font
    implicitWidth: label.implicitWidth + 2 + help.implicitWidth
    implicitHeight: Math.max(label.implicitHeight, help.implicitHeight)

    Label {
        id: label
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, row.width - help.implicitWidth - 2))
        text: row.title
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        font.weight: Font.DemiBold
    }
    HelpButton {
        id: help
        objectName: row.objectName + "-help"
        anchors.left: label.right
        anchors.leftMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        title: row.title
        body: row.body
        when: row.when
    }
}
