import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The dialogs of the re-authentication gate (LocalAuthGate): the warning
// without a PIN and the PIN prompt. The window has one; screens ask the
// gate, never these dialogs. They are made the first time the gate asks,
// not with the window, and kept.
Item {
    id: host
    objectName: "localAuthGateHost"

    Connections {
        target: LocalAuthGate
        function onChanged() {
            if (LocalAuthGate.stage !== LocalAuthGate.Idle)
                dialogs.active = true
        }
    }
    Loader {
        id: dialogs
        active: false
        sourceComponent: Item {
            // Shown by the gate's stage. Buttons: localAuth-cancel, localAuth-confirm.
            ConfirmDialog {
                id: noLock
                objectName: "localAuth-noLockDialog"
                names: "localAuth"
                visible: LocalAuthGate.stage === LocalAuthGate.NoLockWarning
                title: L10n.tr.localAuthNoLockTitle
                text: L10n.tr.localAuthNoLockBody
                confirmText: L10n.tr.localAuthContinue
                onConfirmed: LocalAuthGate.continueAnyway()
                onCancelled: LocalAuthGate.cancel()
            }

            AppDialog {
                id: pinPrompt
                objectName: "localAuth-pinDialog"
                preferredWidth: 380
                // Only its buttons (and Escape) close it.
                closePolicy: Popup.CloseOnEscape
                visible: LocalAuthGate.stage === LocalAuthGate.PinPrompt
                title: L10n.tr.lockEnterPin
                onOpened: pinField.forceActiveFocus()
                onClosed: LocalAuthGate.cancel()

                Connections {
                    target: LocalAuthGate
                    function onPinFieldCleared() { pinField.clear() }
                }

                ColumnLayout {
                    width: pinPrompt.availableWidth
                    spacing: 4
                    AppTextField {
                        id: pinField
                        objectName: "localAuth-pinInput"
                        error: LocalAuthGate.pinError.length > 0
                        Layout.fillWidth: true
                        placeholderText: L10n.tr.lockEnterPin
                        echoMode: TextInput.Password
                        passwordCharacter: "•"
                        inputMethodHints: Qt.ImhDigitsOnly
                        maximumLength: 6
                        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                        Accessible.name: L10n.tr.lockEnterPin
                        onAccepted: LocalAuthGate.submitPin(text)
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "localAuth-pinError"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: LocalAuthGate.pinError
                        color: AppTheme.error
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
                footer: DialogButtonRow {
                    AppButton {
                        objectName: "localAuth-pinCancel"
                        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                        flat: true
                        enabled: !LocalAuthGate.busy
                        text: L10n.tr.cancel
                        onClicked: LocalAuthGate.cancel()
                    }
                    AppButton {
                        id: nextButton
                        objectName: "localAuth-pinNext"
                        DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                        highlighted: true
                        enabled: !LocalAuthGate.busy
                        text: L10n.tr.lockPinNext
                        onClicked: LocalAuthGate.submitPin(pinField.text)
                        contentItem: Item {
                            implicitWidth: Math.max(label.implicitWidth, 18)
                            implicitHeight: label.implicitHeight
                            Label {
                                id: label
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                visible: !LocalAuthGate.busy
                                text: nextButton.text
                                font: nextButton.font
                                color: AppTheme.onPrimary
                            }
                            BusyIndicator {
                                anchors.centerIn: parent
                                width: 18
                                height: 18
                                visible: LocalAuthGate.busy
                                running: visible
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }
    }
}
