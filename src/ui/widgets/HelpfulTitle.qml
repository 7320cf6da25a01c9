import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A setting's title followed by its help button. The title wraps when space
// is short; the button stays right after it.
RowLayout {
    id: row
    property string title
    property string body
    property string when
    property alias font: label.font
    spacing: 2

    Label {
        id: label
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: row.title
        wrapMode: Text.Wrap
        font.weight: Font.DemiBold
    }
    HelpButton {
        objectName: row.objectName + "-help"
        Layout.alignment: Qt.AlignVCenter
        title: row.title
        body: row.body
        when: row.when
    }
}
