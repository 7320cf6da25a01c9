import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A view-model's LoadState, drawn centred in the space the view is given:
// the spinner while the load runs, the empty icon and text, or the failure.
// A failure looks the same on every screen: the error icon, the text, and a
// Retry button (a window has no pull gesture to count on). Once the rows are
// in it hides (so does an empty load when `showsEmpty` is false: the screen
// then draws its empty list itself). Its parts are `<objectName>-spinner`,
// `-icon`, `-text` and `-retry`.
Item {
    id: view
    required property LoadState load
    // Above the empty text; none for the text alone.
    property string emptyIcon: ""
    property real iconSize: 48
    property string retryText: L10n.tr.retry
    property bool showsEmpty: true
    signal retry()

    readonly property int phase: load ? load.phase : LoadState.Loading
    readonly property bool loading: phase === LoadState.Loading
    readonly property bool failed: phase === LoadState.Failed
    readonly property string icon: failed ? "error_outline" : emptyIcon
    // Whether the view has something to draw (what `visible` follows, and a
    // container of the view may follow too).
    readonly property bool drawn: loading || failed || (showsEmpty && phase === LoadState.Empty)

    visible: drawn
    implicitWidth: loading ? spinner.implicitWidth : column.implicitWidth
    implicitHeight: loading ? spinner.implicitHeight : column.implicitHeight

    BusyIndicator {
        id: spinner
        objectName: view.objectName + "-spinner"
        anchors.centerIn: parent
        visible: view.loading
        running: visible
        Accessible.name: L10n.tr.loading
    }

    ColumnLayout {
        id: column
        visible: !view.loading
        anchors.centerIn: parent
        width: Math.min(view.width, 420)
        spacing: 12

        Icon {
            objectName: view.objectName + "-icon"
            Layout.alignment: Qt.AlignHCenter
            visible: view.icon.length > 0
            name: view.icon
            size: view.failed ? 48 : view.iconSize
            color: view.failed ? AppTheme.error : AppTheme.onSurfaceVariant
        }
        Label {
            textFormat: Text.PlainText
            objectName: view.objectName + "-text"
            Layout.fillWidth: true
            text: view.load ? view.load.text : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: view.failed ? AppTheme.onSurface : AppTheme.onSurfaceVariant
            Accessible.role: view.failed ? Accessible.AlertMessage : Accessible.StaticText
            Accessible.name: text
        }
        OutlinedButton {
            objectName: visible ? view.objectName + "-retry" : ""
            Layout.alignment: Qt.AlignHCenter
            visible: view.failed
            text: view.retryText
            onClicked: view.retry()
        }
    }
}
