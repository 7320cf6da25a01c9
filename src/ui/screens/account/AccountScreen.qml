import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The account tab: who is signed in, the account ID, the ways into the
// account's screens, the login methods and the account actions.
Page {
    id: screen
    objectName: "accountScreen"

    background: Rectangle { color: AppTheme.windowBackground }

    // The sign-out ended: the screens above the main window are closed.
    AccountViewModel { id: vm; onSignedOut: Navigator.closeAll() }
    // Replies read on the tickets screen lower the badge.
    Connections {
        target: Navigator
        function onClosed(closed) { if (closed === Navigator.SupportTickets) vm.ticketsClosed() }
    }

    // Buttons: account-signOut-cancel, account-signOut-confirm.
    ConfirmDialog {
        id: signOutDialog
        objectName: "account-signOutDialog"
        names: "account-signOut"
        // Two text buttons.
        title: L10n.tr.signOutConfirmTitle
        text: L10n.tr.signOutConfirmBody
        confirmText: L10n.tr.signOut
        onConfirmed: vm.signOut()
    }

    Flickable {
        id: flick
        objectName: "account-list"
        anchors.fill: parent
        // The margins are the content's: the scroll bar runs in the gutter
        // at the window's edge, beside the cards rather than over them.
        topMargin: 16
        bottomMargin: 16
        visible: vm.signedIn
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            width: flick.width - 32
            spacing: 6

            Label { text: L10n.tr.account; font.pixelSize: 22; font.bold: true }

            GroupCard {
                objectName: "account-header"
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 14
                    spacing: 14
                    Rectangle {
                        implicitWidth: 48; implicitHeight: 48; radius: 24
                        color: AppTheme.selectedBackground
                        Icon { anchors.centerIn: parent; name: "person"; size: 28; color: AppTheme.primary }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Label {
                            textFormat: Text.PlainText
                            objectName: "account-headline"
                            Layout.fillWidth: true
                            // Set, so that it mirrors: a Latin e-mail stands
                            // at the start side beside the avatar in Persian too.
                            horizontalAlignment: Text.AlignLeft
                            text: vm.headline
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            Accessible.name: text
                        }
                        RowLayout {
                            spacing: 8
                            Rectangle {
                                implicitWidth: planLabel.implicitWidth + 16
                                implicitHeight: planLabel.implicitHeight + 6
                                radius: height / 2
                                color: AppTheme.selectedBackground
                                Label { id: planLabel; textFormat: Text.PlainText; objectName: "account-plan"; anchors.centerIn: parent; text: vm.plan; font.pixelSize: 12 }
                            }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "account-devices-count"
                                text: vm.deviceCountText
                                font.pixelSize: 12
                                color: AppTheme.onSurfaceVariant
                            }
                        }
                    }
                }
            }

            SectionHeader { visible: vm.accountNumber.length > 0; text: L10n.tr.accAccountId }
            GroupCard {
                visible: vm.accountNumber.length > 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 14
                    spacing: 14
                    Icon { name: "tag"; size: 22; color: AppTheme.onSurfaceVariant }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        TextEdit {
                            textFormat: TextEdit.PlainText
                            objectName: "account-id"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: vm.accountNumber
                            readOnly: true
                            selectByMouse: true
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: AppTheme.onSurface
                            selectionColor: AppTheme.primary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: L10n.tr.accAccountId + ": " + text
                        }
                        Label {
                            Layout.fillWidth: true
                            text: L10n.tr.accCallSupportNumber
                            font.pixelSize: 12
                            color: AppTheme.onSurfaceVariant
                            wrapMode: Text.Wrap
                        }
                    }
                    AppIconButton {
                        objectName: "account-id-copy"
                        iconName: "content_copy"
                        tip: L10n.tr.copy
                        onClicked: vm.copyAccountId()
                    }
                }
            }

            SectionHeader { text: L10n.tr.subscription }
            GroupCard {
                SettingsRow {
                    objectName: "account-subscription"
                    iconName: "credit_card"; chevron: true
                    title: L10n.tr.manageSubscription; subtitle: L10n.tr.manageSubscriptionDesc
                    onClicked: Navigator.open(Navigator.Subscription)
                }
                Divider {}
                SettingsRow {
                    objectName: "account-referral"
                    iconName: "card_giftcard"; chevron: true
                    title: L10n.tr.referralTitle; subtitle: L10n.tr.referralTileSubtitle
                    onClicked: Navigator.open(Navigator.Referral)
                }
                Divider {}
                SettingsRow {
                    objectName: "account-referral-stats"
                    iconName: "insights"; chevron: true
                    title: L10n.tr.referralStatsTitle; subtitle: L10n.tr.referralStatsTileSubtitle
                    onClicked: Navigator.open(Navigator.ReferralStats)
                }
            }

            GroupCard {
                Layout.topMargin: 10
                SettingsRow {
                    objectName: "account-usage"
                    iconName: "data_usage"; chevron: true
                    title: L10n.tr.statsTitle; subtitle: L10n.tr.statsTileDesc
                    onClicked: Navigator.open(Navigator.UsageStats)
                }
                Divider {}
                SettingsRow {
                    objectName: "account-devices"
                    iconName: "devices"; chevron: true
                    title: L10n.tr.myDevices; subtitle: L10n.tr.myDevicesDesc
                    onClicked: Navigator.open(Navigator.Devices)
                }
                Divider {}
                SettingsRow {
                    objectName: "account-sessions"
                    iconName: "lock_clock"; chevron: true
                    title: L10n.tr.mySessions; subtitle: L10n.tr.mySessionsDesc
                    onClicked: Navigator.open(Navigator.Sessions)
                }
                Divider {}
                SettingsRow {
                    objectName: "account-support"
                    iconName: "support_agent"; chevron: true
                    title: L10n.tr.support; subtitle: L10n.tr.supportDesc
                    onClicked: Navigator.open(Navigator.SupportForm)
                }
                Divider {}
                SettingsRow {
                    objectName: "account-tickets"
                    iconName: "forum"; chevron: true
                    title: L10n.tr.myTickets; subtitle: L10n.tr.myTicketsDesc
                    value: ""
                    Accessible.name: title + (vm.unreadCount > 0 ? ", " + vm.unreadCount : "")
                    trailing: Badge { objectName: "account-tickets-badge"; count: vm.unreadCount }
                    onClicked: Navigator.open(Navigator.SupportTickets)
                }
            }

            SectionHeader { visible: vm.showLoginMethods; text: L10n.tr.accLoginMethods }
            GroupCard {
                visible: vm.showLoginMethods
                SettingsRow {
                    objectName: "account-login-methods"
                    iconName: "lock"; chevron: true
                    title: L10n.tr.accManageLoginMethods; subtitle: vm.loginMethodsSummary
                    onClicked: Navigator.open(Navigator.AuthMethods)
                }
            }

            GroupCard {
                objectName: "account-actions"
                Layout.topMargin: 10
                SettingsRow {
                    objectName: "account-sync"
                    iconName: vm.syncing ? "" : "sync"; chevron: false; tappable: true
                    enabled: !vm.syncing
                    title: vm.syncing ? L10n.tr.syncing : L10n.tr.syncNow
                    trailing: BusyIndicator { visible: vm.syncing; running: vm.syncing; implicitWidth: 20; implicitHeight: 20 }
                    onClicked: vm.syncNow()
                }
                Divider { visible: vm.canLock }
                SettingsRow {
                    objectName: "account-lock"
                    visible: vm.canLock
                    iconName: "lock"; tappable: true
                    title: L10n.tr.lockNow; subtitle: L10n.tr.lockNowDesc
                    onClicked: vm.lockNow()
                }
                Divider {}
                SettingsRow {
                    id: signOutTile
                    objectName: "account-sign-out"
                    iconName: vm.signingOut ? "" : "logout"; tappable: true
                    enabled: !vm.signingOut
                    title: L10n.tr.signOut
                    Material.foreground: AppTheme.error
                    trailing: BusyIndicator {
                        visible: vm.signingOut; running: vm.signingOut
                        implicitWidth: 20; implicitHeight: 20
                        Material.accent: AppTheme.error
                    }
                    onClicked: signOutDialog.open()
                }
            }
        }
    }
}
