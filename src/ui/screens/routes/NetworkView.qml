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
            Rectangle {
                objectName: "network-section"
                Layout.fillWidth: true
                implicitHeight: section.implicitHeight
                radius: AppTheme.cardRadius
                color: AppTheme.card
                border.width: AppTheme.borderWidth
                border.color: AppTheme.outlineVariant

                ColumnLayout {
                    id: section
                    width: parent.width
                    spacing: 0

                    AbstractButton {
                        id: dnsTile
                        objectName: "network-dns-tile"
                        Layout.fillWidth: true
                        padding: 14
                        Accessible.role: Accessible.Button
                        Accessible.name: L10n.tr.dns + ", " + vm.dnsValue
                        Accessible.onPressAction: clicked()
                        onClicked: dnsSheet.open()
                        background: Rectangle { color: dnsTile.hovered ? AppTheme.selectedBackground : AppTheme.card; radius: AppTheme.cardRadius }
                        contentItem: RowLayout {
                            spacing: 14
                            Icon { name: "dns"; size: 22; color: AppTheme.onSurfaceVariant }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                HelpfulTitle {
                                    objectName: "network-dns-title"
                                    Layout.fillWidth: true
                                    title: L10n.tr.dns
                                    body: L10n.tr.helpDnsBody
                                    when: L10n.tr.helpDnsWhen
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: L10n.tr.dnsDesc
                                    font.pixelSize: 12
                                    color: AppTheme.onSurfaceVariant
                                    wrapMode: Text.Wrap
                                }
                            }
                            Label { textFormat: Text.PlainText; objectName: "network-dns-value"; text: vm.dnsValue; color: AppTheme.onSurfaceVariant }
                            Icon { name: L10n.rightToLeft ? "chevron_left" : "chevron_right"; size: 20; color: AppTheme.onSurfaceVariant }
                        }
                    }

                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outlineVariant }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 14
                        spacing: 14
                        Icon { name: "block"; size: 22; color: AppTheme.onSurfaceVariant }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            HelpfulTitle {
                                objectName: "network-ipv6-title"
                                Layout.fillWidth: true
                                title: L10n.tr.disableIPv6
                                body: L10n.tr.helpDisableIpv6Body
                                when: L10n.tr.helpDisableIpv6When
                            }
                            Label {
                                objectName: "network-ipv6-subtitle"
                                Layout.fillWidth: true
                                text: vm.ipv6Locked ? L10n.tr.disableIPv6LockedHint : L10n.tr.disableIPv6Desc
                                font.pixelSize: 12
                                color: AppTheme.onSurfaceVariant
                                wrapMode: Text.Wrap
                            }
                        }
                        AppSwitch {
                            objectName: "network-ipv6-switch"
                            checked: vm.disableIPv6
                            enabled: !vm.ipv6Locked
                            Accessible.name: L10n.tr.disableIPv6
                            onToggled: {
                                vm.setDisableIPv6(checked)
                                checked = Qt.binding(() => vm.disableIPv6)
                            }
                        }
                    }
                }
            }
        }
    }
}
