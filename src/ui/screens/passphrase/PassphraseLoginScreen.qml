import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Sign-in to an anonymous account with its number and passphrase.
Page {
    id: screen
    objectName: "passphraseLoginScreen"
    background: Rectangle { color: AppTheme.windowBackground }

    // Leaves for the previous screen: by the back button or after signing in.
    signal back()

    PassphraseLoginViewModel {
        id: vm
        onSignedIn: screen.back()
    }

    function submit() {
        if (!vm.busy)
            vm.submit(numberField.text, passphraseField.text)
    }

    header: BackTitleBar {
        objectName: "pli-appbar"
        title: L10n.tr.pliTitle
        onBack: screen.back()
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(480, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: 14

            Item { Layout.preferredHeight: 16 }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.pliIntro
                color: AppTheme.onSurfaceVariant
            }

            // Account number
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: L10n.tr.pliAccountNumber; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; Accessible.ignored: true }
                AppTextField {
                    id: numberField
                    objectName: "pli-number-input"
                    error: vm.accountNumberError.length > 0
                    Layout.fillWidth: true
                    placeholderText: "K7M3-X9YA"
                    font.family: AppTheme.monoFamily
                    inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    Accessible.name: L10n.tr.pliAccountNumber
                    Accessible.description: vm.accountNumberError
                    onTextEdited: {
                        const formatted = vm.formatAccountNumber(text)
                        if (formatted !== text)
                            text = formatted
                        cursorPosition = text.length
                    }
                    onAccepted: passphraseField.forceActiveFocus()
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "pli-number-error"
                    visible: vm.accountNumberError.length > 0
                    text: vm.accountNumberError
                    color: AppTheme.error
                    font.pixelSize: 12
                }
            }

            // Passphrase
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: L10n.tr.pliPassphrase; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; Accessible.ignored: true }
                RowLayout {
                    Layout.fillWidth: true
                    AppTextField {
                        id: passphraseField
                        objectName: "pli-passphrase-input"
                        error: vm.passphraseError.length > 0
                        property bool shown: false
                        Layout.fillWidth: true
                        placeholderText: "word-word-word-word-word"
                        echoMode: shown ? TextInput.Normal : TextInput.Password
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                        Accessible.name: L10n.tr.pliPassphrase
                        Accessible.description: vm.passphraseError
                        onAccepted: screen.submit()
                    }
                    AppIconButton {
                        objectName: "pli-passphrase-toggle"
                        iconName: passphraseField.shown ? "visibility_off" : "visibility"
                        tip: passphraseField.shown ? L10n.tr.hidePassword : L10n.tr.showPassword
                        onClicked: passphraseField.shown = !passphraseField.shown
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "pli-passphrase-error"
                    visible: vm.passphraseError.length > 0
                    text: vm.passphraseError
                    color: AppTheme.error
                    font.pixelSize: 12
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "pli-error"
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
                objectName: "pli-submit"
                Layout.fillWidth: true
                text: L10n.tr.pliSignIn
                loading: vm.busy
                onClicked: screen.submit()
            }
            Item { Layout.preferredHeight: 24 }
        }
    }
}
