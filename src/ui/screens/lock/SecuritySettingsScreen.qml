import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Security: the app lock on and off, the PIN, biometric unlock, when the
// app locks again, and the biometric check before each connect. Every
// value is the lock's; the screen holds none of its own.
Page {
    id: screen
    objectName: "securitySettingsScreen"
    signal back()
    // The two-step set-up, for a first PIN or a new one.

    SecuritySettingsViewModel { id: vm }

    background: Rectangle { color: AppTheme.windowBackground }

    header: BackTitleBar {
        objectName: "security"
        title: L10n.tr.security
        onBack: screen.back()
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 32, AppTheme.contentWidth)
            x: (scroll.availableWidth - width) / 2
            spacing: 12

            Item { Layout.preferredHeight: 4 }

            GroupCard {
                SettingsRow {
                    objectName: "security-appLock"
                    iconName: "lock"
                    title: L10n.tr.lockAppLock
                    subtitle: L10n.tr.lockAppLockDesc
                    hasSwitch: true; switchOn: vm.hasPin
                    onSwitched: (on) => on ? Navigator.open(Navigator.PinSetup, { changing: false }) : disableDialog.open()
                }
                Divider { visible: vm.hasPin }
                SettingsRow {
                    objectName: "security-changePin"
                    visible: vm.hasPin
                    iconName: "password"
                    title: L10n.tr.lockChangePin
                    subtitle: L10n.tr.lockChangePinDesc
                    chevron: true
                    onClicked: Navigator.open(Navigator.PinSetup, { changing: true })
                }
                Divider { visible: vm.hasPin }
                SettingsRow {
                    objectName: "security-biometric"
                    visible: vm.hasPin
                    iconName: "fingerprint"
                    title: L10n.tr.lockBiometric
                    subtitle: vm.biometricSubtitle
                    hasSwitch: true; switchOn: vm.biometricEnabled; switchEnabled: vm.biometricSwitchesEnabled
                    onSwitched: (on) => vm.setBiometricEnabled(on)
                }
                Divider { visible: vm.hasPin }
                SettingsRow {
                    objectName: "security-policy"
                    visible: vm.hasPin
                    iconName: "timer"
                    title: L10n.tr.lockPolicy
                    value: vm.policyLabel
                    chevron: true
                    onClicked: policySheet.open()
                }
            }

            Label {
                objectName: "security-noRecovery"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                visible: vm.hasPin
                text: L10n.tr.lockNoRecoveryWarning
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
            }

            GroupCard {
                SettingsRow {
                    objectName: "security-connectBiometric"
                    iconName: "lock_clock"
                    title: L10n.tr.biometricConnectTitle
                    subtitle: vm.connectBiometricSubtitle
                    hasSwitch: true; switchOn: vm.requireBiometricOnConnect; switchEnabled: vm.biometricSwitchesEnabled
                    onSwitched: (on) => vm.setRequireBiometricOnConnect(on)
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    // Buttons: security-disable-cancel, security-disable-confirm.
    ConfirmDialog {
        id: disableDialog
        objectName: "security-disableDialog"
        names: "security-disable"
        // It takes the lock away: a red filled answer, as every such question.
        destructive: true
        title: L10n.tr.lockDisableTitle
        text: L10n.tr.lockDisableBody
        confirmText: L10n.tr.lockDisableConfirm
        onConfirmed: vm.disableLock()
    }

    BottomSheet {
        id: policySheet
        objectName: "security-policySheet"
        parent: Overlay.overlay
        interactive: opened
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 8
                text: L10n.tr.lockPolicy
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            // By count: the labels are made anew with each change of the
            // lock (and of the language), and a fresh list would rebuild
            // every line inside the layout.
            Repeater {
                model: vm.policyLabels.length
                delegate: RadioButton {
                    id: line
                    required property int index
                    readonly property string modelData: vm.policyLabels[index] ?? ""
                    objectName: "security-policy-" + index
                    Layout.fillWidth: true
                    text: modelData
                    // The selection follows the lock; a tap only reports the choice.
                    checked: index === vm.policy
                    autoExclusive: false
                    checkable: false
                    Accessible.name: modelData
                    Accessible.onPressAction: if (enabled) clicked()
                    onClicked: { vm.choosePolicy(index); policySheet.close() }
                }
            }
        }
    }
}
