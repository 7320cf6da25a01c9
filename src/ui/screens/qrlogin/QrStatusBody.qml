import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// An ended state of QR sign-in: a 56-pixel icon, the title, the body and
// one filled button across the column's width.
ColumnLayout {
    id: body
    property string iconName
    property color iconColor: AppTheme.onSurfaceVariant
    property string title
    property string text
    property string action
    signal triggered()
    spacing: 12

    Icon { Layout.alignment: Qt.AlignHCenter; name: body.iconName; size: 56; color: body.iconColor }
    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: body.title
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: body.text
        color: AppTheme.onSurfaceVariant
    }
    PrimaryButton {
        objectName: body.objectName + "-action"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: body.action
        onClicked: body.triggered()
    }
}
