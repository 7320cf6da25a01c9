import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The settings tab: every application-wide setting in seven sections, and
// the ways to the security settings, the speed test, the log and the licences.
Page {
    id: screen
    objectName: "settingsScreen"

    background: Rectangle { color: AppTheme.windowBackground }

    SettingsViewModel { id: vm }
    NetworkSettingsViewModel { id: network }
    TunnelDnsSheet { id: dnsSheet; model: network }
    ChoiceSheet {
        id: fingerprintSheet
        objectName: "fingerprint-sheet"
        title: L10n.tr.fingerprintOverrideTitle
        model: vm.fingerprints
        current: vm.fingerprint
        onChosen: (value) => vm.chooseFingerprint(value)
    }
    ChoiceSheet {
        id: themeSheet
        objectName: "theme-sheet"
        title: L10n.tr.theme
        model: vm.themes
        current: vm.themeValue
        onChosen: (value) => vm.chooseTheme(value)
    }
    ChoiceSheet {
        id: languageSheet
        objectName: "language-sheet"
        title: L10n.tr.language
        model: vm.languages
        current: vm.languageValue
        onChosen: (value) => vm.chooseLanguage(value)
    }

    Flickable {
        id: flick
        objectName: "settings-list"
        anchors.fill: parent
        // The margins are the content's: the scroll bar runs in the gutter
        // at the window's edge, beside the cards rather than over them.
        topMargin: 16
        bottomMargin: 16
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // A tile reached by Tab below or above the fold scrolls into view.
        RevealFocus { scroller: flick; scrolled: column }

        ColumnLayout {
            id: column
            x: 16
            width: flick.width - 32
            spacing: 6

            Label { text: L10n.tr.settingsTitle; font.pixelSize: 22; font.bold: true }

            SectionHeader { text: L10n.tr.connection }
            GroupCard {
                SettingsRow {
                    objectName: "settings-vpn-mode"
                    iconName: "vpn_lock"
                    title: L10n.tr.vpnMode; helpBody: L10n.tr.helpVpnModeBody; helpWhen: L10n.tr.helpVpnModeWhen
                    subtitle: L10n.tr.vpnModeDesc
                    hasSwitch: true; switchOn: vm.desktopVpn
                    onSwitched: (on) => vm.setDesktopVpn(on)
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-auto-connect"
                    iconName: "bolt"
                    title: L10n.tr.autoConnect; helpBody: L10n.tr.helpAutoConnectBody; helpWhen: L10n.tr.helpAutoConnectWhen
                    subtitle: L10n.tr.autoConnectDesc
                    hasSwitch: true; switchOn: vm.autoConnect
                    onSwitched: (on) => vm.setAutoConnect(on)
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-autostart"
                    iconName: "power_settings_new"
                    title: L10n.tr.autostart; helpBody: L10n.tr.helpAutostartBody; helpWhen: L10n.tr.helpAutostartWhen
                    subtitle: L10n.tr.autostartDesc
                    hasSwitch: true; switchOn: vm.autostart
                    onSwitched: (on) => vm.setAutostart(on)
                }
            }

            SectionHeader { text: L10n.tr.security }
            GroupCard {
                SettingsRow {
                    objectName: "settings-kill-switch"
                    iconName: "shield"
                    title: L10n.tr.killSwitch; helpBody: L10n.tr.helpKillSwitchBody; helpWhen: L10n.tr.helpKillSwitchWhen
                    subtitle: L10n.tr.killSwitchDesc
                    hasSwitch: true; switchOn: vm.killSwitch
                    onSwitched: (on) => vm.setKillSwitch(on)
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-system-kill-switch"
                    iconName: "security"
                    title: L10n.tr.systemKillSwitch; helpBody: L10n.tr.helpSystemKillSwitchBody; helpWhen: L10n.tr.helpSystemKillSwitchWhen
                    subtitle: L10n.tr.systemKillSwitchDesc
                    hasSwitch: true; switchOn: vm.systemKillSwitch
                    onSwitched: (on) => vm.setSystemKillSwitch(on)
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-app-lock"
                    iconName: "lock"
                    title: L10n.tr.lockAppLock; helpBody: L10n.tr.helpAppLockBody; helpWhen: L10n.tr.helpAppLockWhen
                    subtitle: vm.appLockOn ? L10n.tr.lockAppLockOn : L10n.tr.lockAppLockDesc
                    chevron: true
                    onClicked: Navigator.open(Navigator.SecuritySettings)
                }
            }

            SectionHeader { text: L10n.tr.network }
            GroupCard {
                SettingsRow {
                    objectName: "settings-dns"
                    iconName: "dns"
                    title: L10n.tr.dns; helpBody: L10n.tr.helpDnsBody; helpWhen: L10n.tr.helpDnsWhen
                    subtitle: L10n.tr.dnsDesc
                    value: network.dnsValue
                    chevron: true
                    onClicked: dnsSheet.open()
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-ipv6"
                    iconName: "block"
                    title: L10n.tr.disableIPv6; helpBody: L10n.tr.helpDisableIpv6Body; helpWhen: L10n.tr.helpDisableIpv6When
                    subtitle: network.ipv6Locked ? L10n.tr.disableIPv6LockedHint : L10n.tr.disableIPv6Desc
                    hasSwitch: true; switchOn: network.disableIPv6; switchEnabled: !network.ipv6Locked
                    onSwitched: (on) => network.setDisableIPv6(on)
                }
            }

            SectionHeader { text: L10n.tr.appearance }
            GroupCard {
                SettingsRow {
                    objectName: "settings-theme"
                    iconName: "palette"
                    title: L10n.tr.theme
                    value: vm.themeName
                    chevron: true
                    onClicked: themeSheet.open()
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-language"
                    iconName: "language"
                    title: L10n.tr.language
                    value: vm.languageName
                    chevron: true
                    onClicked: languageSheet.open()
                }
            }

            SectionHeader { text: L10n.tr.advanced }
            GroupCard {
                SettingsRow {
                    objectName: "settings-fingerprint"
                    iconName: "fingerprint"
                    title: L10n.tr.fingerprintOverride; helpBody: L10n.tr.helpTlsFingerprintBody; helpWhen: L10n.tr.helpTlsFingerprintWhen
                    subtitle: vm.fingerprintText
                    chevron: true
                    onClicked: fingerprintSheet.open()
                }
            }

            SectionHeader { text: L10n.tr.diagnostics }
            GroupCard {
                SettingsRow {
                    objectName: "settings-speed-test"
                    iconName: "speed"
                    title: L10n.tr.speedTest
                    subtitle: L10n.tr.speedTestDesc
                    chevron: true
                    onClicked: Navigator.open(Navigator.SpeedTest)
                }
            }

            SectionHeader { text: L10n.tr.about }
            GroupCard {
                SettingsRow {
                    objectName: "settings-version"
                    iconName: "info"
                    title: L10n.tr.version
                    value: vm.version
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-update"
                    iconName: "system_update"
                    title: L10n.tr.updateCheckTitle
                    subtitle: vm.updateSubtitle
                    tappable: true
                    onClicked: vm.updateTapped()
                    trailing: [
                        BusyIndicator {
                            visible: vm.updateMark === SettingsViewModel.Progress
                            running: visible
                            implicitWidth: 22; implicitHeight: 22; padding: 0
                        },
                        Icon {
                            visible: vm.updateMark === SettingsViewModel.Download
                            name: "download"; size: 22; color: AppTheme.primary
                        }
                    ]
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-logs"
                    iconName: "article"
                    title: L10n.tr.logs
                    subtitle: L10n.tr.logsDesc
                    chevron: true
                    onClicked: Navigator.open(Navigator.Logs)
                }
                Divider {}
                SettingsRow {
                    objectName: "settings-licences"
                    iconName: "description"
                    title: L10n.tr.licenses
                    chevron: true
                    onClicked: Navigator.open(Navigator.Licences)
                }
            }
        }
    }
}
