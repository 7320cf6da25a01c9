import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Tarvex

// The camera scanner: the live picture with a frame in the middle; the first
// code its mode accepts is handed back through `scanned` (once). Without a
// usable camera it says why and offers to read a picture file instead.
Page {
    id: screen
    objectName: "qrScannerScreen"
    property int mode: QrScanMode.Either
    readonly property alias viewModel: vm
    signal scanned(string text)
    signal back()

    background: Rectangle { color: AppTheme.windowBackground }

    QrScannerViewModel {
        id: vm
        mode: screen.mode
        onScanned: (text) => screen.scanned(text)
    }
    Component.onCompleted: {
        vm.attachPreview(preview)
        vm.start()
    }

    header: BackTitleBar {
        objectName: "qrScanner-appbar"
        title: L10n.tr.scanQr
        onBack: screen.back()
        AppIconButton {
            objectName: "qrScanner-torch"
            visible: vm.torchSupported
            iconName: vm.torchOn ? "flashlight_off" : "flashlight_on"
            tip: vm.torchOn ? L10n.tr.scanQrTorchOff : L10n.tr.scanQrTorchOn
            onClicked: vm.toggleTorch()
        }
        AppIconButton {
            objectName: "qrScanner-switch-camera"
            visible: vm.canSwitchCamera
            iconName: "cameraswitch"
            tip: L10n.tr.scanQrSwitchCamera
            onClicked: vm.switchCamera()
        }
    }

    // The camera fills it with its own video output: Qt Multimedia comes
    // with the optional camera module, so this screen loads without it.
    Item {
        id: preview
        objectName: "qrScanner-preview"
        anchors.fill: parent
        visible: vm.running
    }

    Rectangle {
        objectName: "qrScanner-frame"
        visible: vm.running
        anchors.centerIn: parent
        width: 260
        height: 260
        radius: 20
        color: AppTheme.clear
        border.width: 3
        border.color: AppTheme.primary
    }

    Rectangle {
        visible: vm.running
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        width: hint.implicitWidth + 24
        height: hint.implicitHeight + 12
        radius: height / 2
        color: AppTheme.inverseSurface
        opacity: 0.85
        Label {
            id: hint
            anchors.centerIn: parent
            text: L10n.tr.scanQrHint
            color: AppTheme.onInverseSurface
        }
    }

    // No camera picture: why, and a picture file instead.
    ColumnLayout {
        objectName: "qrScanner-problem"
        visible: vm.problem.length > 0
        anchors.centerIn: parent
        width: Math.min(400, parent.width - 32)
        spacing: 14
        Icon { Layout.alignment: Qt.AlignHCenter; name: "no_photography"; size: 56; color: AppTheme.onSurfaceVariant }
        Label {
            textFormat: Text.PlainText
            objectName: "qrScanner-problem-text"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.problem
            color: AppTheme.onSurface
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        // The picture chosen last held no code.
        Label {
            textFormat: Text.PlainText
            objectName: "qrScanner-picture-note"
            visible: vm.pictureNote.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.pictureNote
            color: AppTheme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        PrimaryButton {
            objectName: "qrScanner-choose-image"
            Layout.fillWidth: true
            text: L10n.tr.scanQrChooseImage
            onClicked: picker.open()
        }
    }

    FileDialog {
        id: picker
        nameFilters: ["*.png *.jpg *.jpeg *.bmp *.gif *.webp"]
        onAccepted: vm.scanImageFile(selectedFile)
    }
}
