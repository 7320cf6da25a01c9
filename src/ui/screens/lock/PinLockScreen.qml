import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The PIN lock: six dots, the keypad (the keyboard's digits work too) and
// the way out for a forgotten PIN. It never closes itself: a right PIN
// unlocks the lock and the gate takes the screen away.
Page {
    id: screen
    objectName: "pinLockScreen"
    focus: true
    background: Rectangle { color: AppTheme.windowBackground }

    PinLockViewModel { id: vm }

    Component.onCompleted: vm.shown()

    Keys.onPressed: (event) => {
        if (event.key >= Qt.Key_0 && event.key <= Qt.Key_9 && !forgotCard.visible) {
            vm.digit(event.key - Qt.Key_0)
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace && !forgotCard.visible) {
            vm.backspace()
            event.accepted = true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0
        enabled: !forgotCard.visible

        Item { Layout.fillHeight: true }
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "lock"
            size: 56
            color: AppTheme.onSurfaceVariant
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: L10n.tr.lockEnterPin
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
        PinDots {
            objectName: "pinLock-dots"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            count: vm.digitCount
            total: vm.maxDigits
            shake: vm.shake
        }
        Label {
            textFormat: Text.PlainText
            objectName: "pinLock-error"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.preferredHeight: 24
            verticalAlignment: Text.AlignVCenter
            text: vm.errorText
            color: AppTheme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Item { Layout.fillHeight: true }
        PinKeypad {
            Layout.alignment: Qt.AlignHCenter
            enabled: !vm.waiting
            biometricKey: vm.biometricKey
            onDigit: (value) => vm.digit(value)
            onBackspace: vm.backspace()
            onBiometric: vm.biometric()
        }
        AppButton {
            objectName: "pinLock-forgot"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            flat: true
            enabled: !vm.resetting
            text: L10n.tr.lockForgotPin
            onClicked: forgotCard.open()
            BusyIndicator {
                objectName: "pinLock-resetting"
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.right
                implicitWidth: 20
                implicitHeight: 20
                visible: running
                running: vm.resetting
            }
        }
    }

    LockConfirmCard {
        id: forgotCard
        objectName: "pinLock-forgotDialog"
        namePrefix: "pinLock-forgot"
        title: L10n.tr.lockForgotPinTitle
        body: L10n.tr.lockForgotPinBody
        cancelText: L10n.tr.cancel
        confirmText: L10n.tr.lockForgotPinConfirm
        onConfirmed: vm.forgotPin()
        onVisibleChanged: if (!visible) screen.forceActiveFocus()
    }
}
