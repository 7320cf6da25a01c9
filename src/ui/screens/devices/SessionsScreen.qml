import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// The account's sign-in sessions. Pull the list down to load it again;
// ending a session asks first, then reloads the list. The title bar's QR
// button signs another device in: the scanner's text goes to the view-model,
// which asks for the approval; the approval's answer comes back to it.
Page {
    id: screen
    objectName: "sessionsScreen"
    signal back()
    readonly property alias viewModel: vm

    background: Rectangle { color: AppTheme.windowBackground }

    SessionsViewModel {
        id: vm
        onConfirmationRequested: confirmDialog.open()
        onApprovalRequested: (nonce) => Navigator.open(Navigator.QrApprove, { nonce: nonce }, (approved) => vm.approvalFinished(approved))
    }

    header: RowLayout {
        spacing: 0
        BackTitleBar {
            objectName: "sessions-appbar"
            Layout.fillWidth: true
            title: L10n.tr.mySessions
            onBack: screen.back()
        }
        AppIconButton {
            objectName: "sessions-add-qr"
            Layout.rightMargin: 8
            iconName: "qr_code_scanner"
            tip: L10n.tr.sessionAddByQr
            onClicked: Navigator.open(Navigator.QrScanner, { mode: QrScanMode.LoginNonce }, (text) => vm.scanned(text))
        }
    }

    PullRefreshFlickable {
        id: flick
        objectName: "sessions-list"
        anchors.fill: parent
        // No pull while the spinner shows: that load is the newest already.
        interactive: vm.loadState.phase !== LoadState.Loading
        contentWidth: width
        contentHeight: Math.max(height + 1, column.implicitHeight + 32)
        onRefreshRequested: vm.reload()

        Column {
            id: column
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, AppTheme.contentWidth)
            spacing: 8
            visible: vm.loadState.phase === LoadState.Loaded
            Repeater {
                model: vm.rows
                delegate: DeviceListTile {
                    required property int index
                    required property string title
                    required property string detail
                    required property string meta
                    required property string icon
                    required property string mark
                    objectName: "sessions-row-" + index
                    width: column.width
                    iconName: icon
                    heading: title
                    detailText: detail
                    metaText: meta
                    markText: mark
                    actionIcon: "logout"
                    actionTip: L10n.tr.sessionRevokeConfirm
                    onActionClicked: vm.ask(index)
                }
            }
        }

        LoadStateView {
            objectName: "sessions-state"
            load: vm.loadState
            width: flick.width - 48
            height: flick.height - 32
            x: 24
            y: 16
            emptyIcon: "devices"
            iconSize: 56
            onRetry: vm.reload()
        }
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "sessions-confirm"
        destructive: true
        title: L10n.tr.sessionRevokeTitle
        text: vm.confirmBody
        confirmText: L10n.tr.sessionRevokeConfirm
        onConfirmed: vm.confirm()
        onCancelled: vm.cancel()
    }
}
