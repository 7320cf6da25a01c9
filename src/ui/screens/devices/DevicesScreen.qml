import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// The devices that have connected through the tunnel. Pull the list down
// to load it again; removing a device asks first, then reloads the list.
Page {
    id: screen
    objectName: "devicesScreen"
    signal back()
    readonly property alias viewModel: vm

    background: Rectangle { color: AppTheme.windowBackground }

    DevicesViewModel { id: vm; onConfirmationRequested: confirmDialog.open() }

    header: BackTitleBar {
        objectName: "devices-appbar"
        title: L10n.tr.myDevices
        onBack: screen.back()
    }

    BusyIndicator {
        objectName: "devices-spinner"
        anchors.centerIn: parent
        visible: vm.loading
        running: vm.loading
        Accessible.ignored: true
    }

    PullRefreshFlickable {
        id: flick
        objectName: "devices-list"
        anchors.fill: parent
        visible: !vm.loading
        contentWidth: width
        contentHeight: Math.max(height + 1, column.implicitHeight + 32)
        onRefreshRequested: vm.reload()

        Column {
            id: column
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, 640)
            spacing: 8
            visible: !vm.failed && !vm.empty
            Repeater {
                model: vm.rows
                delegate: DeviceListTile {
                    required property int index
                    required property string title
                    required property string meta
                    required property string icon
                    objectName: "devices-row-" + index
                    width: column.width
                    iconName: icon
                    heading: title
                    metaText: meta
                    actionIcon: "delete_outline"
                    actionTip: L10n.tr.deviceRevokeConfirm
                    onActionClicked: vm.ask(index)
                }
            }
        }

        DeviceListState {
            objectName: "devices-state"
            visible: vm.failed || vm.empty
            width: Math.min(flick.width - 48, 420)
            x: (flick.width - width) / 2
            y: Math.max(16, (flick.height - implicitHeight) / 2)
            failed: vm.failed
            text: vm.failed ? vm.errorText : L10n.tr.deviceNone
            onRetry: vm.reload()
        }
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "devices-confirm"
        destructive: true
        title: L10n.tr.deviceRevokeTitle
        text: vm.confirmBody
        confirmText: L10n.tr.deviceRevokeConfirm
        onConfirmed: vm.confirm()
        onCancelled: vm.cancel()
    }
}
