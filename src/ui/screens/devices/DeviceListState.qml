import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// The centred view of a list that failed to load (an error icon, the
// failure and Retry) or is empty (a muted icon and the empty text).
// Retry is `<objectName>-retry`.
ColumnLayout {
    id: view
    property bool failed
    property string text
    property string emptyIcon: "devices"
    signal retry()
    spacing: 12

    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: view.failed ? "error_outline" : view.emptyIcon
        size: 56
        color: view.failed ? AppTheme.error : AppTheme.onSurfaceVariant
    }
    Label {
        objectName: view.objectName + "-text"
        Layout.fillWidth: true
        text: view.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: view.failed ? AppTheme.onSurface : AppTheme.onSurfaceVariant
    }
    AppButton {
        objectName: view.objectName + "-retry"
        Layout.alignment: Qt.AlignHCenter
        visible: view.failed
        text: L10n.tr.retry
        onClicked: view.retry()
    }
}
