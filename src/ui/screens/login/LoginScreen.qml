import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// The first screen without a session: sign-in and sign-up with e-mail and
// password, and the other ways in.
Page {
    id: screen
    objectName: "loginScreen"

    LoginViewModel { id: vm }
    Component.onCompleted: Qt.callLater(vm.afterFirstFrame)
    // The window clears to the window background: no second fill to draw.
    background: null

    // A window as short as the wide layout's takes a smaller mark and
    // tighter gaps, so that the card with an error in it stays whole.
    readonly property bool compact: height < 760

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(400, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: screen.compact ? 12 : 16

            Item { Layout.preferredHeight: screen.compact ? 16 : 32 }

            // Hero
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: screen.compact ? 64 : 88; height: width; radius: width / 4
                // The mark's own dark square, in both themes.
                color: AppTheme.dark ? AppTheme.surface : AppTheme.inverseSurface
                clip: true
                Image {
                    objectName: "login-hero"
                    anchors.fill: parent
                    source: "qrc:/tarvex/assets/tarvex_icon.png"
                    fillMode: Image.PreserveAspectCrop
                    smooth: true
                    Accessible.ignored: true
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Tarvex"
                color: AppTheme.onSurface
                font.pixelSize: 28
                font.bold: true
                font.letterSpacing: AppTheme.titleLetterSpacing
            }

            Pane {
                Layout.fillWidth: true
                padding: 20
                background: GroupCard {}

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 14

                    SegmentedPill {
                        objectName: "login-tabs"
                        Layout.fillWidth: true
                        labels: [L10n.tr.tabSignIn, L10n.tr.tabSignUp]
                        currentIndex: vm.tab
                        onSelected: (index) => vm.setTab(index)
                    }

                    // Sign in
                    ColumnLayout {
                        visible: vm.tab === 0
                        Layout.fillWidth: true
                        spacing: 12
                        EmailField {
                            id: signInEmail
                            objectName: "login-email"
                            Layout.fillWidth: true
                            errorText: vm.signInEmailError
                            onAccepted: signInPassword.forceActiveFocus()
                        }
                        PasswordField {
                            id: signInPassword
                            objectName: "login-password"
                            Layout.fillWidth: true
                            errorText: vm.signInPasswordError
                            onAccepted: if (!vm.busy) vm.submitSignIn(signInEmail.text, signInPassword.text)
                        }
                        ErrorBanner { objectName: "login-error"; Layout.fillWidth: true; message: vm.errorText }
                        PrimaryButton {
                            objectName: "login-submit"
                            Layout.fillWidth: true
                            text: L10n.tr.signIn
                            loading: vm.busy
                            onClicked: vm.submitSignIn(signInEmail.text, signInPassword.text)
                        }
                        OrDivider { Layout.fillWidth: true; label: L10n.tr.lgOtherWays }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            MethodCell {
                                objectName: "login-method-qr"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                iconName: "qr_code_2"
                                label: "QR"
                                enabled: !vm.busy
                                onClicked: Navigator.open(Navigator.QrLogin)
                            }
                            MethodCell {
                                objectName: "login-method-passphrase"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                iconName: "password"
                                label: L10n.tr.lgPassphrase
                                enabled: !vm.busy
                                onClicked: Navigator.open(Navigator.PassphraseLogin)
                            }
                        }
                    }

                    // Sign up
                    ColumnLayout {
                        visible: vm.tab !== 0
                        Layout.fillWidth: true
                        spacing: 12
                        EmailField {
                            id: signUpEmail
                            objectName: "signup-email"
                            Layout.fillWidth: true
                            errorText: vm.signUpEmailError
                            onAccepted: signUpPassword.forceActiveFocus()
                        }
                        PasswordField {
                            id: signUpPassword
                            objectName: "signup-password"
                            Layout.fillWidth: true
                            errorText: vm.signUpPasswordError
                            onAccepted: if (!vm.busy) vm.submitSignUp(signUpEmail.text, signUpPassword.text)
                        }
                        ErrorBanner { objectName: "signup-error"; Layout.fillWidth: true; message: vm.errorText }
                        PrimaryButton {
                            objectName: "signup-submit"
                            Layout.fillWidth: true
                            text: L10n.tr.signUpEmailButton
                            loading: vm.busy
                            onClicked: vm.submitSignUp(signUpEmail.text, signUpPassword.text)
                        }
                        OrDivider { Layout.fillWidth: true; label: L10n.tr.signUpDividerOr }
                        RowLayout {
                            Layout.fillWidth: true
                            MethodCell {
                                objectName: "signup-method-passphrase"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                iconName: "password"
                                label: L10n.tr.lgPassphrase
                                enabled: !vm.busy
                                onClicked: Navigator.open(Navigator.PassphraseSignup)
                            }
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: screen.compact ? 16 : 32 }
        }
    }
}
