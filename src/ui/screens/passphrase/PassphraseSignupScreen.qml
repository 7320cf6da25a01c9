import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Creates an anonymous account and shows its number and passphrase once.
// The account is signed in while the disclosure shows; the window keeps
// this screen over the main window until the user leaves, and opens it
// again wherever the user is when a sign-up left by the back action ends.
Page {
    id: screen
    objectName: "passphraseSignupScreen"
    background: Rectangle { color: AppTheme.windowBackground }

    // Leaves for the previous screen: the back button, or Continue (`confirmed`).
    signal back()
    signal confirmed()

    PassphraseSignupViewModel { id: vm }

    header: BackTitleBar {
        objectName: "psu-appbar"
        title: L10n.tr.psuAppBarTitle
        onBack: { vm.leave(); screen.back() }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(480, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: 14

            Item { Layout.preferredHeight: 12 }

            // Intro
            ColumnLayout {
                objectName: "psu-intro"
                visible: !vm.disclosed
                Layout.fillWidth: true
                spacing: 14
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "shield"
                    size: 72
                    color: AppTheme.primary
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr.psuIntroTitle
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr.psuIntroBody
                    color: AppTheme.onSurfaceVariant
                }
                GroupCard {
                    padding: 12
                    Layout.fillWidth: true
                    color: AppTheme.alpha(AppTheme.warn, 0.12)
                    border.width: AppTheme.borderWidth
                    border.color: AppTheme.alpha(AppTheme.warn, 0.5)
                    RowLayout {
                        id: warningRow
                        Layout.fillWidth: true
                        spacing: 10
                        Icon { Layout.alignment: Qt.AlignTop; name: "warning_amber"; color: AppTheme.warn; size: 22 }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: L10n.tr.psuIntroWarning
                            color: AppTheme.onSurface
                        }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "psu-error"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: vm.errorText
                    color: AppTheme.error
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                PrimaryButton {
                    objectName: "psu-generate"
                    Layout.fillWidth: true
                    text: L10n.tr.psuGenerate
                    loading: vm.busy
                    onClicked: vm.generate()
                }
            }

            // Disclosure
            ColumnLayout {
                objectName: "psu-disclosure"
                visible: vm.disclosed
                Layout.fillWidth: true
                spacing: 14
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr.psuSaveHeadline
                    color: AppTheme.error
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr.psuSaveSubtitle
                    color: AppTheme.onSurfaceVariant
                }
                CredentialCard {
                    objectName: "psu-number"
                    Layout.fillWidth: true
                    label: L10n.tr.psuAccountNumber
                    value: vm.accountNumber
                    onCopy: vm.copyAccountNumber()
                    onCopySelection: (selected) => vm.copySelectedAccountNumber(selected)
                }
                CredentialCard {
                    objectName: "psu-passphrase"
                    Layout.fillWidth: true
                    label: L10n.tr.psuPassphrase
                    value: vm.passphrase
                    onCopy: vm.copyPassphrase()
                    onCopySelection: (selected) => vm.copySelectedPassphrase(selected)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    AppButton {
                        objectName: "psu-copy-both"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        flat: true
                        text: L10n.tr.passphraseCopyBoth
                        onClicked: vm.copyBoth()
                        background: Rectangle {
                            radius: AppTheme.controlRadius
                            color: AppTheme.card
                            border.width: AppTheme.borderWidth
                            border.color: AppTheme.outline
                        }
                    }
                    AppButton {
                        objectName: "psu-save-file"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        flat: true
                        text: L10n.tr.passphraseDownload
                        onClicked: vm.saveFile()
                        background: Rectangle {
                            radius: AppTheme.controlRadius
                            color: AppTheme.card
                            border.width: AppTheme.borderWidth
                            border.color: AppTheme.outline
                        }
                    }
                }
                AppCheckBox {
                    id: savedBox
                    objectName: "psu-saved"
                    Layout.fillWidth: true
                    text: L10n.tr.psuSavedCheckbox
                    checked: vm.saved
                    onToggled: vm.setSaved(checked)
                    contentItem: Label {
                        textFormat: Text.PlainText
                        readonly property real beside: savedBox.indicator.width + savedBox.spacing
                        leftPadding: savedBox.mirrored ? 0 : beside
                        rightPadding: savedBox.mirrored ? beside : 0
                        text: savedBox.text
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignVCenter
                        color: AppTheme.onSurface
                    }
                }
                PrimaryButton {
                    objectName: "psu-continue"
                    Layout.fillWidth: true
                    text: L10n.tr.psuContinue
                    enabled: vm.canContinue
                    onClicked: { vm.leave(); screen.confirmed() }
                }
            }
            Item { Layout.preferredHeight: 24 }
        }
    }
}
