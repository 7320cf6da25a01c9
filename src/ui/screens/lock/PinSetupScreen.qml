import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The two-step PIN set-up: the PIN, then the same PIN again. Leaving it by
// the back button keeps the lock as it was.
Page {
    id: screen
    objectName: "pinSetupScreen"
    property alias changing: vm.changing
    signal back()
    // The PIN was stored: the set-up is over.
    signal finished()

    PinSetupViewModel {
        id: vm
        onConfirmationCleared: confirmField.clear()
        onFinished: screen.finished()
        onStepChanged: if (step === 1) confirmField.forceActiveFocus()
    }

    background: Rectangle { color: AppTheme.windowBackground }

    header: BackTitleBar {
        objectName: "pinSetup"
        title: vm.title
        onBack: screen.back()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 16

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "lock"
            size: 48
            color: AppTheme.onSurfaceVariant
        }
        Label {
            textFormat: Text.PlainText
            objectName: "pinSetup-hint"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: vm.hint
            wrapMode: Text.Wrap
            color: AppTheme.onSurfaceVariant
        }
        // One field per step; the first keeps its entry while the second is shown.
        AppTextField {
            id: firstField
            objectName: "pinSetup-first"
            error: vm.errorText.length > 0
            Layout.fillWidth: true
            visible: vm.step === 0
            focus: visible
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 28
            font.letterSpacing: 8
            echoMode: TextInput.Password
            passwordCharacter: "•"
            placeholderText: "••••"
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 6
            Accessible.name: vm.title
            onAccepted: vm.next(text)
            Component.onCompleted: forceActiveFocus()
        }
        AppTextField {
            id: confirmField
            objectName: "pinSetup-confirm"
            error: vm.errorText.length > 0
            Layout.fillWidth: true
            visible: vm.step === 1
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 28
            font.letterSpacing: 8
            echoMode: TextInput.Password
            passwordCharacter: "•"
            placeholderText: "••••"
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 6
            Accessible.name: vm.title
            onAccepted: vm.confirm(text)
        }
        Label {
            textFormat: Text.PlainText
            objectName: "pinSetup-error"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            visible: text.length > 0
            text: vm.errorText
            color: AppTheme.error
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        PrimaryButton {
            objectName: "pinSetup-submit"
            Layout.fillWidth: true
            text: vm.buttonText
            onClicked: vm.step === 0 ? vm.next(firstField.text) : vm.confirm(confirmField.text)
        }
    }
}
