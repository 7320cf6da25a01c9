import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A strip over the other tabs while the tunnel is connecting, disconnecting
// or failed; a tap leads back to the servers tab.
Rectangle {
    id: bar
    objectName: "connectionStatusBar"
    signal tapped()
    readonly property int st: TunnelProvider.state
    readonly property bool shown: st === TunnelState.Connecting || st === TunnelState.Disconnecting || st === TunnelState.Error
    readonly property color amber: "#FFC107"
    readonly property color errorColor: Material.color(Material.Red)
    readonly property color textColor: st === TunnelState.Error ? "white" : Material.foreground
    readonly property color dotColor: st === TunnelState.Error ? errorColor : amber

    visible: shown
    implicitHeight: shown ? 44 : 0
    color: st === TunnelState.Error ? Qt.darker(errorColor, 1.3) : Qt.rgba(1, 0.76, 0.03, 0.12)
    Behavior on color { ColorAnimation { duration: 200 } }

    function label() {
        if (st === TunnelState.Connecting) {
            const server = TunnelProvider.activeLabel
            return L10n.tr.connecting + (server.length > 0 ? " · " + server : "")
        }
        if (st === TunnelState.Disconnecting)
            return L10n.tr.disconnecting
        const e = TunnelProvider.lastError
        if (e === "no_network_permission") return L10n.tr.noNetworkPermission
        if (e === "biometric_required_canceled") return L10n.tr.biometricRequiredCanceled
        return e.length > 0 ? e : L10n.tr.connectionError
    }

    // The whole strip is one button for screen readers, named by its label.
    MouseArea {
        objectName: "statusBar-tap"
        anchors.fill: parent
        onClicked: bar.tapped()
        Accessible.role: Accessible.Button
        Accessible.name: bar.label()
        Accessible.onPressAction: if (enabled) bar.tapped()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 10
        Rectangle { width: 8; height: 8; radius: 4; color: bar.dotColor }
        Label {
            objectName: "statusBar-label"
            Layout.fillWidth: true
            text: bar.label()
            color: bar.textColor
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppButton {
            objectName: "statusBar-action"
            visible: bar.st !== TunnelState.Disconnecting
            flat: true
            text: bar.st === TunnelState.Connecting ? L10n.tr.cancel : L10n.tr.retry
            Material.foreground: bar.textColor
            onClicked: bar.st === TunnelState.Connecting ? TunnelProvider.disconnectTunnel() : TunnelProvider.connectTunnel()
        }
    }
}
