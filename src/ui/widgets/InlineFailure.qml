import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A failed part of a screen (one card, one section), drawn like the load
// view's failure in a row: the error icon, the text, and a Retry button.
// Its parts are `<objectName>-text` and `<objectName>-retry`, unless the
// screen names them.
RowLayout {
    id: failure
    property string text
    property string textName: objectName + "-text"
    property string retryName: objectName + "-retry"
    property string retryText: L10n.tr.retry
    signal retry()

    spacing: 10
    Icon { name: "error_outline"; size: 22; color: AppTheme.error; Layout.alignment: Qt.AlignVCenter }
    Label {
        textFormat: Text.PlainText
        objectName: failure.textName
        Layout.fillWidth: true
        text: failure.text
        color: AppTheme.onSurface
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    OutlinedButton {
        objectName: failure.visible ? failure.retryName : ""
        text: failure.retryText
        onClicked: failure.retry()
    }
}
