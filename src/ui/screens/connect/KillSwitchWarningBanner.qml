import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Shown while the kill switch blocks traffic and no tunnel is up or coming up.
Rectangle {
    id: banner
    objectName: "killSwitchBanner"
    readonly property color amber: "#FFC107"
    visible: TunnelProvider.killSwitch
             && TunnelProvider.state !== TunnelState.Connected
             && TunnelProvider.state !== TunnelState.Connecting
    implicitHeight: visible ? column.implicitHeight + 24 : 0
    radius: 12
    color: Qt.rgba(1, 0.76, 0.03, 0.12)
    border.color: Qt.rgba(1, 0.76, 0.03, 0.40)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        RowLayout {
            Layout.fillWidth: true
            Icon { name: "shield"; color: "#FF8F00"; size: 22 }
            Label {
                Layout.fillWidth: true
                text: L10n.tr.killSwitchActiveBanner
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            AppButton {
                objectName: "killSwitch-explain"
                flat: true
                text: L10n.tr.whatDoesItMean
                Material.foreground: Material.accentColor
                onClicked: explain.open()
            }
            AppButton {
                objectName: "killSwitch-disable"
                flat: true
                text: L10n.tr.killSwitchTemporaryDisable
                Material.foreground: Material.color(Material.Red)
                onClicked: confirm.open()
            }
        }
    }

    Dialog {
        id: explain
        objectName: "killSwitch-explain-dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 32)
        modal: true
        title: L10n.tr.killSwitchExplainTitle
        Label { width: explain.availableWidth; text: L10n.tr.killSwitchExplainBody; wrapMode: Text.Wrap }
        footer: DialogButtonBox {
            AppButton { objectName: "killSwitch-explain-cancel"; flat: true; text: L10n.tr.cancel; onClicked: explain.close() }
            AppButton {
                objectName: "killSwitch-explain-disable"
                flat: true
                text: L10n.tr.killSwitchTemporaryDisable
                onClicked: { explain.close(); confirm.open() }
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "killSwitch-confirm-dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 32)
        modal: true
        title: L10n.tr.killSwitchTemporaryDisable
        Label { width: confirm.availableWidth; text: L10n.tr.killSwitchTemporaryDisableConfirm; wrapMode: Text.Wrap }
        footer: DialogButtonBox {
            AppButton { objectName: "killSwitch-confirm-cancel"; flat: true; text: L10n.tr.cancel; onClicked: confirm.close() }
            AppButton {
                objectName: "killSwitch-confirm-disable"
                highlighted: true
                Material.background: Material.color(Material.Red)
                text: L10n.tr.killSwitchDisable
                onClicked: { confirm.close(); TunnelProvider.killSwitch = false }
            }
        }
    }
}
