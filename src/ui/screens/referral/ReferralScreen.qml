import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The user's sign-up link to pass on: as a QR code, as text, and with
// buttons that copy the link or the bare referral code.
Page {
    id: screen
    objectName: "referralScreen"
    signal back()

    ReferralViewModel { id: vm }

    background: Rectangle { color: AppTheme.windowBackground }

    header: RowLayout {
        spacing: 0
        BackTitleBar {
            objectName: "referral"
            Layout.fillWidth: true
            title: L10n.tr.referralTitle
            onBack: screen.back()
        }
        AppIconButton {
            objectName: "referral-stats"
            Layout.rightMargin: 8
            iconName: "bar_chart"
            tip: L10n.tr.referralStatsTooltip
            onClicked: Navigator.open(Navigator.ReferralStats)
        }
    }

    PullRefreshFlickable {
        id: flick
        objectName: "referral-body"
        anchors.fill: parent
        interactive: vm.loadState.phase !== LoadState.Loading
        contentWidth: width
        contentHeight: Math.max(height, (card.visible ? card.height : failure.implicitHeight) + 32)
        onRefreshRequested: vm.reload()

        LoadStateView {
            id: failure
            objectName: "referral-state"
            load: vm.loadState
            width: flick.width - 48
            height: flick.height - 32
            x: 24
            y: 16
            retryText: L10n.tr.referralRetry
            onRetry: vm.reload()
        }

        GroupCard {
            id: card
            objectName: "referral-card"
            padding: 20
            visible: vm.loadState.phase === LoadState.Loaded
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, AppTheme.contentWidth)

            ColumnLayout {
                id: cardColumn
                Layout.fillWidth: true
                spacing: 16

                Label {
                    objectName: "referral-howItWorks"
                    Layout.fillWidth: true
                    text: L10n.tr.referralHowItWorks
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.onSurfaceVariant
                }

                // The code itself is 168 pixels wide inside its white square.
                QrCodeItem {
                    objectName: "referral-qr"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 168 + 2 * margin
                    Layout.preferredHeight: 168 + 2 * margin
                    margin: 12
                    radius: 16
                    text: vm.link
                    Accessible.role: Accessible.Graphic
                    Accessible.name: L10n.tr.referralTitle
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: linkText.implicitHeight + 20
                    radius: AppTheme.controlRadius
                    color: AppTheme.alpha(AppTheme.surface, 0.5)
                    border.width: AppTheme.borderWidth
                    border.color: AppTheme.outlineVariant
                    TextEdit {
                        id: linkText
                        textFormat: TextEdit.PlainText
                        objectName: "referral-link"
                        x: 12
                        y: 10
                        width: parent.width - 24
                        text: vm.link
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 12
                        color: AppTheme.onSurface
                        selectionColor: AppTheme.primary
                        selectedTextColor: AppTheme.onPrimary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    AppButton {
                        id: copyLink
                        objectName: "referral-copyLink"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        highlighted: true
                        text: L10n.tr.referralCopyLink
                        onClicked: vm.copyLink()
                        contentItem: RowLayout {
                            spacing: 8
                            Item { Layout.fillWidth: true }
                            Icon { name: "content_copy"; size: 18; color: AppTheme.onPrimary }
                            Label {
                                textFormat: Text.PlainText
                                text: copyLink.text
                                color: AppTheme.onPrimary
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    OutlinedButton {
                        objectName: "referral-copyCode"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        monospace: true
                        text: vm.code
                        Accessible.name: L10n.tr.copy + ": " + text
                        onClicked: vm.copyCode()
                    }
                }
            }
        }
    }
}
