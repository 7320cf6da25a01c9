import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Approval of another device's sign-in by its scanned nonce: the local user
// confirms who they are, then the account approves. `finished(approved)`
// leaves with the answer (false: cancelled); `back` leaves without one.
Page {
    id: screen
    objectName: "qrApproveScreen"
    property string nonce
    readonly property alias viewModel: vm
    signal finished(bool approved)
    signal back()

    background: Rectangle { color: AppTheme.windowBackground }

    QrApproveViewModel {
        id: vm
        nonce: screen.nonce
        onFinished: (approved) => screen.finished(approved)
    }

    header: BackTitleBar {
        objectName: "qrApprove-appbar"
        title: L10n.tr.qrApproveLoginTitle
        onBack: screen.back()
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(400, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: 16

            Item { Layout.preferredHeight: 16 }

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "shield"
                size: 72
                color: AppTheme.primary
            }
            Label {
                objectName: "qrApprove-title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.qrApproveLoginTitle
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                objectName: "qrApprove-body"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.qrApproveLoginBody
                color: AppTheme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            GroupCard {
                objectName: "qrApprove-hint"
                padding: 12
                Layout.fillWidth: true
                RowLayout {
                    id: hintRow
                    Layout.fillWidth: true
                    spacing: 10
                    Icon { name: "info_outline"; size: 20; color: AppTheme.primary }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: L10n.tr.qrApproveNonceHint
                        color: AppTheme.onSurface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            ErrorBanner {
                objectName: "qrApprove-error"
                Layout.fillWidth: true
                message: vm.errorText
            }
            AppButton {
                id: approveButton
                objectName: "qrApprove-confirm"
                Layout.fillWidth: true
                implicitHeight: 54
                text: L10n.tr.qrApproveLoginConfirm
                enabled: vm.stage === QrApproveViewModel.Idle
                background: Rectangle {
                    implicitHeight: 48
                    radius: AppTheme.controlRadius
                    color: approveButton.down ? AppTheme.primaryPressed : AppTheme.primary
                    opacity: approveButton.enabled || vm.busy ? 1 : 0.5
                    border.width: approveButton.visualFocus ? 2 : 0
                    border.color: AppTheme.onSurface
                }
                contentItem: Item {
                    implicitHeight: 24
                    RowLayout {
                        anchors.centerIn: parent
                        spacing: 8
                        Item {
                            implicitWidth: 20
                            implicitHeight: 20
                            Icon {
                                anchors.centerIn: parent
                                visible: !vm.busy
                                name: "check"
                                size: 20
                                color: AppTheme.onPrimary
                            }
                            BusyIndicator {
                                objectName: "qrApprove-progress"
                                anchors.fill: parent
                                visible: vm.busy
                                running: vm.busy
                                Accessible.ignored: true
                                Material.accent: AppTheme.onPrimary
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: approveButton.text
                            color: AppTheme.onPrimary
                            font.weight: Font.DemiBold
                        }
                    }
                }
                onClicked: vm.approve()
            }
            // Under the filled answer, an outlined one of the same width, at
            // every size.
            OutlinedButton {
                objectName: "qrApprove-cancel"
                Layout.fillWidth: true
                implicitHeight: approveButton.implicitHeight
                text: L10n.tr.cancel
                enabled: !vm.busy
                onClicked: vm.cancel()
            }
            Item { Layout.preferredHeight: 24 }
        }
    }
}
