import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The end of the engine's log, newest lines in view; copy, clear, refresh.
Page {
    id: page
    objectName: "logScreen"
    signal back()
    background: Rectangle { color: AppTheme.windowBackground }

    LogViewModel { id: vm }

    header: BackTitleBar {
        objectName: "logs"
        title: L10n.tr.logs
        onBack: page.back()
        AppIconButton { objectName: "logs-copy"; visible: vm.text.length > 0; iconName: "content_copy"; tip: L10n.tr.copy; onClicked: vm.copy() }
        AppIconButton { objectName: "logs-clear"; visible: vm.text.length > 0; iconName: "delete_outline"; tip: L10n.tr.amDelete; onClicked: vm.clear() }
        AppIconButton { objectName: "logs-refresh"; iconName: "refresh"; tip: L10n.tr.retry; onClicked: vm.refresh() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 0
        spacing: 8
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            LoadStateView {
                objectName: "logs-state"
                anchors.fill: parent
                load: vm.loadState
                onRetry: vm.refresh()
            }
            ScrollView {
                id: scroll
                anchors.fill: parent
                visible: vm.loadState.phase === LoadState.Loaded
                // A bar only when the lines do not fit.
                ScrollBar.vertical.policy: ScrollBar.vertical.size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                TextArea {
                    id: area
                    objectName: "logs-text"
                    readOnly: true
                    selectByMouse: true
                    text: vm.text
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    wrapMode: TextEdit.NoWrap
                    textFormat: TextEdit.PlainText
                    LayoutMirroring.enabled: false
                    Accessible.name: L10n.tr.logs
                    // Opened at its end: the newest lines first.
                    onTextChanged: Qt.callLater(() => scroll.ScrollBar.vertical.position = 1.0 - scroll.ScrollBar.vertical.size)
                }
            }
        }
    }
}
