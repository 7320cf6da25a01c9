import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Sign-in on this device by a code that a signed-in device scans and approves.
Page {
    id: screen
    objectName: "qrLoginScreen"
    background: Rectangle { color: AppTheme.windowBackground }

    // Leaves for the previous screen: the back button, "Back to sign-in", or
    // once the approved session is adopted.
    signal back()

    QrLoginViewModel {
        id: vm
        onAdopted: screen.back()
    }
    Component.onCompleted: vm.begin()

    header: BackTitleBar {
        objectName: "qrLogin-appbar"
        title: L10n.tr.qrLoginTitle
        onBack: screen.back()
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(400, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: 16

            Item { Layout.preferredHeight: 24 }

            BusyIndicator {
                objectName: "qrLogin-progress"
                Layout.alignment: Qt.AlignHCenter
                visible: vm.state === QrLoginViewModel.Loading || vm.state === QrLoginViewModel.Approving
                running: visible
                Accessible.name: L10n.tr.qrLoginTitle
            }

            // Waiting: the code with its countdown.
            ColumnLayout {
                objectName: "qrLogin-waiting"
                visible: vm.state === QrLoginViewModel.Waiting
                Layout.fillWidth: true
                spacing: 16
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr.qrLoginExplain
                    color: AppTheme.onSurface
                }
                QrCodeItem {
                    objectName: "qrLogin-code"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 240
                    Layout.preferredHeight: 240
                    text: vm.payload
                    margin: 10
                    radius: 12
                    Accessible.role: Accessible.Graphic
                    Accessible.name: L10n.tr.qrLoginExplain
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 6
                    Icon { name: "timer"; size: 18; color: AppTheme.onSurfaceVariant }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "qrLogin-countdown"
                        text: vm.countdownText
                        color: AppTheme.onSurfaceVariant
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr.qrLoginWaitingHint
                    color: AppTheme.onSurfaceVariant
                }
            }

            QrStatusBody {
                objectName: "qrLogin-expired"
                visible: vm.state === QrLoginViewModel.Expired
                Layout.fillWidth: true
                iconName: "refresh"
                title: L10n.tr.qrLoginExpiredTitle
                text: L10n.tr.qrLoginExpiredBody
                action: L10n.tr.qrLoginRefresh
                onTriggered: vm.begin()
            }
            QrStatusBody {
                objectName: "qrLogin-rejected"
                visible: vm.state === QrLoginViewModel.Rejected
                Layout.fillWidth: true
                iconName: "gpp_bad"
                iconColor: AppTheme.error
                title: L10n.tr.qrLoginRejectedTitle
                text: L10n.tr.qrLoginRejectedBody
                action: L10n.tr.retry
                onTriggered: vm.begin()
            }
            QrStatusBody {
                objectName: "qrLogin-error"
                visible: vm.state === QrLoginViewModel.Error
                Layout.fillWidth: true
                iconName: "error_outline"
                iconColor: AppTheme.error
                title: L10n.tr.qrLoginErrorTitle
                text: L10n.tr.qrLoginErrorBody
                action: L10n.tr.retry
                onTriggered: vm.begin()
            }
            QrStatusBody {
                objectName: "qrLogin-unsupported"
                visible: vm.state === QrLoginViewModel.Unsupported
                Layout.fillWidth: true
                iconName: "cloud_off"
                title: L10n.tr.qrLoginUnsupportedTitle
                text: L10n.tr.qrLoginUnsupportedBody
                action: L10n.tr.qrLoginUnsupportedBack
                onTriggered: screen.back()
            }
            Item { Layout.preferredHeight: 24 }
        }
    }
}
