import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The ways the signed-in account can sign in, with link and delete.
Page {
    id: screen
    objectName: "loginMethodsScreen"
    background: Rectangle { color: AppTheme.windowBackground }
    signal back()

    AuthMethodsViewModel { id: vm }

    header: BackTitleBar {
        objectName: "am-appbar"
        title: L10n.tr.amTitle
        onBack: screen.back()
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(560, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: 16
            Item { Layout.preferredHeight: 8 }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: L10n.tr.amIntro
                color: AppTheme.onSurfaceVariant
            }
            GroupCard {
                padding: 12
                Layout.fillWidth: true
                ColumnLayout {
                    id: rows
                    Layout.fillWidth: true
                    spacing: 10
                    MethodTile {
                        objectName: "am-passphrase"
                        Layout.fillWidth: true
                        iconName: "password"
                        title: L10n.tr.amPassphrase
                        linked: vm.passphraseLinked
                        busy: vm.busy
                        onLink: vm.linkPassphrase()
                        onRemove: detachPassphraseDialog.open()
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.outlineVariant }
                    MethodTile {
                        objectName: "am-email"
                        Layout.fillWidth: true
                        iconName: "alternate_email"
                        title: L10n.tr.amEmailPassword
                        subtitle: vm.emailSubtitle
                        linked: vm.emailLinked
                        busy: vm.busy
                        onLink: { vm.clearEmailErrors(); emailDialog.open() }
                        onRemove: detachEmailDialog.open()
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.outlineVariant }
                    MethodTile {
                        objectName: "am-google"
                        Layout.fillWidth: true
                        iconName: "account_circle"
                        title: "Google"
                        subtitle: vm.googleLinked ? L10n.tr.amLinked : L10n.tr.amLinkViaGoogleSignin
                        linked: vm.googleLinked
                        manageable: false
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: detachPassphraseDialog
        objectName: "am-detach-passphrase"
        destructive: true
        title: L10n.tr.amDetachPassphraseTitle
        text: L10n.tr.amDetachPassphraseBody
        confirmText: L10n.tr.amDelete
        onConfirmed: vm.detachPassphrase()
    }
    ConfirmDialog {
        id: detachEmailDialog
        objectName: "am-detach-email"
        destructive: true
        title: L10n.tr.amDetachEmailTitle
        text: L10n.tr.amDetachEmailBody
        confirmText: L10n.tr.amDelete
        onConfirmed: vm.detachEmail()
    }

    // Link email
    AppDialog {
        id: emailDialog
        objectName: "am-email-dialog"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        title: L10n.tr.amLinkEmailTitle
        onAboutToShow: { emailInput.text = ""; passwordInput.text = ""; passwordInput.shown = false }
        function submit() {
            if (vm.linkEmail(emailInput.text, passwordInput.text))
                emailDialog.close()
        }
        ColumnLayout {
            width: emailDialog.availableWidth
            spacing: 6
            Label { text: L10n.tr.amEmailLabel; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; Accessible.ignored: true }
            AppTextField {
                id: emailInput
                objectName: "am-email-input"
                error: vm.emailError.length > 0
                focus: true
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Accessible.name: L10n.tr.amEmailLabel
                Accessible.description: vm.emailError
                onAccepted: passwordInput.forceActiveFocus()
            }
            Label { textFormat: Text.PlainText; objectName: "am-email-error"; visible: text.length > 0; text: vm.emailError; color: AppTheme.error; font.pixelSize: 12 }
            Label { text: L10n.tr.amPasswordLabel; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; Accessible.ignored: true }
            RowLayout {
                Layout.fillWidth: true
                AppTextField {
                    id: passwordInput
                    objectName: "am-password-input"
                    error: vm.passwordError.length > 0
                    property bool shown: false
                    Layout.fillWidth: true
                    echoMode: shown ? TextInput.Normal : TextInput.Password
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    Accessible.name: L10n.tr.amPasswordLabel
                    Accessible.description: vm.passwordError
                    onAccepted: emailDialog.submit()
                }
                AppIconButton {
                    objectName: "am-password-toggle"
                    iconName: passwordInput.shown ? "visibility_off" : "visibility"
                    // No tooltip of its own; screen readers still get a name.
                    Accessible.name: passwordInput.shown ? L10n.tr.hidePassword : L10n.tr.showPassword
                    onClicked: passwordInput.shown = !passwordInput.shown
                }
            }
            Label { textFormat: Text.PlainText; objectName: "am-password-error"; visible: text.length > 0; text: vm.passwordError; color: AppTheme.error; font.pixelSize: 12 }
        }
        footer: DialogButtonRow {
            AppButton { objectName: "am-email-cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; flat: true; text: L10n.tr.cancel; onClicked: emailDialog.close() }
            AppButton { objectName: "am-email-link"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole; highlighted: true; text: L10n.tr.amLink; onClicked: emailDialog.submit() }
        }
    }
}
