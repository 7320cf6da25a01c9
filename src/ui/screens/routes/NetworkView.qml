import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The tunnel's DNS resolver and the IPv6 switch.
Item {
    id: view
    objectName: "routes-network"

    NetworkSettingsViewModel { id: vm }
    TunnelDnsSheet { id: dnsSheet; model: vm }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 10

            Label {
                Layout.fillWidth: true
                text: L10n.tr.rtNetworkHint
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            // The network section: DNS, a divider, IPv6.
            GroupCard {
                objectName: "network-section"
                SettingsRow {
                    objectName: "network-dns"
                    iconName: "dns"
                    title: L10n.tr.dns; helpBody: L10n.tr.helpDnsBody; helpWhen: L10n.tr.helpDnsWhen
                    subtitle: L10n.tr.dnsDesc
                    value: vm.dnsValue
                    chevron: true
                    onClicked: dnsSheet.open()
                }
                Divider {}
                SettingsRow {
                    objectName: "network-ipv6"
                    iconName: "block"
                    title: L10n.tr.disableIPv6; helpBody: L10n.tr.helpDisableIpv6Body; helpWhen: L10n.tr.helpDisableIpv6When
                    subtitle: vm.ipv6Locked ? L10n.tr.disableIPv6LockedHint : L10n.tr.disableIPv6Desc
                    hasSwitch: true; switchOn: vm.disableIPv6; switchEnabled: !vm.ipv6Locked
                    onSwitched: (on) => vm.setDisableIPv6(on)
                }
            }
        }
    }
}
