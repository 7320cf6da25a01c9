import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The home tab: the power button, status, uptime and traffic, where the
// traffic leaves, and the way to the locations.
Page {
    id: screen
    objectName: "connectScreen"
    signal openRoutes()
    property bool wide: false

    ConnectViewModel {
        id: vm
        onOpenRoutesRequested: screen.openRoutes()
    }

    // The window clears to the window background: no second fill to draw.
    background: null

    // The header stays; everything below it scrolls when the banners leave
    // too little height for the power button, the statistics and the chips.
    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 16
        spacing: 12

        // Header
        RowLayout {
            objectName: "connect-header"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            LogoMark { visible: !screen.wide; implicitWidth: 34; implicitHeight: 34; Accessible.ignored: true }
            Label {
                visible: !screen.wide
                text: L10n.tr.appTitle
                color: AppTheme.onSurface
                font.pixelSize: 22
                font.bold: true
                font.letterSpacing: AppTheme.titleLetterSpacing
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Item { visible: screen.wide; Layout.fillWidth: true }
            AppIconButton { objectName: "connect-scan-qr"; iconName: "qr_code_scanner"; tip: L10n.tr.scanQr; onClicked: ScannedCodes.scan() }
            AppIconButton { objectName: "connect-setup-wizard"; iconName: "auto_fix_high"; tip: L10n.tr.setupAssistantCardTitle; onClicked: Navigator.open(Navigator.SetupWizard) }
        }

        Flickable {
            id: flick
            objectName: "connect-content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, content.implicitHeight + 16)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { }

            // A control reached by Tab below or above the fold scrolls into view.
            RevealFocus { scroller: flick; scrolled: content }

            ColumnLayout {
                id: content
                x: 16
                width: flick.width - 32
                height: flick.contentHeight - 16
                spacing: 12

                // The kill switch's warning first, then the banners, each
                // whole: when they leave the connection's block too little
                // height, the page scrolls.
                ColumnLayout {
                    id: bannerPane
                    objectName: "connect-banners-pane"
                    visible: banners.anyShown || killSwitchWarning.visible
                    Layout.fillWidth: true
                    Layout.maximumWidth: 720
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    ShownOnce {
                        id: killSwitchWarning
                        shown: vm.killSwitchWarning
                        Layout.fillWidth: true
                        sourceComponent: Component { KillSwitchWarningBanner { viewModel: vm } }
                    }
                    ConnectBanners {
                        id: banners
                        Layout.fillWidth: true
                    }
                }

                // One column whose rows are numbered: the trust card stands
                // above the button, or last when the banners leave too
                // little height for it there, so that the state, the uptime,
                // the traffic and the chips stay in view.
                GridLayout {
                    id: connection
                    Layout.fillWidth: true
                    // A nested layout grows no wider than its children ask
                    // unless told: the card, the button and the chips centre
                    // in the whole width.
                    Layout.maximumWidth: content.width
                    Layout.fillHeight: true
                    columns: 1
                    // Each row's own gap above it: an empty or hidden row
                    // (the spacers) adds none.
                    rowSpacing: 0
                    // The card, the button with its halo's room, the state,
                    // the uptime, the traffic and the chips, one under the
                    // other.
                    readonly property real block: trustCard.implicitHeight + 8
                                                  + power.implicitHeight + power.Layout.topMargin + power.Layout.bottomMargin
                                                  + statusLabel.implicitHeight + statusLabel.Layout.topMargin
                                                  + sessionStats.implicitHeight + sessionStats.Layout.topMargin
                                                  + 16 + (vm.signedIn ? invite.implicitHeight : 0)
                                                  + location.implicitHeight + location.Layout.topMargin
                    readonly property bool cardBelow: vm.hasActive && bannerPane.visible
                                                      && bannerPane.implicitHeight + content.spacing + block > flick.height - 16

                    // Trust card
                    Rectangle {
                        id: trustCard
                        objectName: "connect-trust-card"
                        visible: vm.hasActive
                        Layout.row: connection.cardBelow ? 9 : 0
                        Layout.topMargin: connection.cardBelow ? 16 : 0
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Math.min(360, content.width)
                        implicitHeight: trust.implicitHeight + 24
                        radius: 12
                        color: AppTheme.card
                        border.width: AppTheme.borderWidth
                        border.color: AppTheme.outlineVariant
                        GridLayout {
                            id: trust
                            anchors.fill: parent
                            anchors.margins: 12
                            columns: 2
                            rowSpacing: 6
                            TrustLabel { text: L10n.tr.cnExit }
                            TrustValue { objectName: "trust-exit"; text: vm.exitValue }
                            TrustLabel { text: L10n.tr.cnCity; visible: vm.cityValue.length > 0 }
                            TrustValue { text: vm.cityValue; visible: vm.cityValue.length > 0 }
                            TrustLabel { text: L10n.tr.cnProtocol }
                            TrustValue { objectName: "trust-protocol"; text: vm.protocolValue + " · " + L10n.tr.adaptive }
                            TrustLabel { text: L10n.tr.cnPing }
                            TrustValue {
                                objectName: "trust-ping"
                                text: vm.pingText
                                color: AppTheme.toneTexts[vm.pingTone]
                            }
                            TrustLabel { text: L10n.tr.cnServerLogs }
                            TrustValue {
                                text: vm.logsKept ? L10n.tr.cnLogsOn : L10n.tr.cnLogsOff
                                color: AppTheme.toneTexts[vm.logsTone]
                            }
                        }
                    }

                    Item { Layout.row: 1; Layout.fillHeight: true; Layout.minimumHeight: 8 }

                    // Power button
                    AbstractButton {
                        id: power
                        objectName: "connect-power"
                        Layout.row: 2
                        Layout.alignment: Qt.AlignHCenter
                        // Room for the halo drawn around the button while connected.
                        Layout.topMargin: 21
                        Layout.bottomMargin: 21
                        implicitWidth: 132
                        implicitHeight: 132
                        readonly property color stateColor: AppTheme.tones[vm.stateTone]
                        Accessible.role: Accessible.Button
                        Accessible.name: L10n.tr.cnPowerLabel
                        Accessible.onPressAction: clicked()
                        onClicked: vm.power()
                        FocusRing { anchors.margins: -4; cornerRadius: width / 2 }
                        background: Item {
                            Rectangle {
                                anchors.centerIn: parent
                                visible: vm.connected
                                width: 132 + 8 + 34; height: width; radius: width / 2
                                color: AppTheme.clear
                                border.width: 17
                                border.color: AppTheme.alpha(power.stateColor, 0.12)
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: width / 2
                                color: vm.connected ? AppTheme.alpha(power.stateColor, 0.30) : AppTheme.clear
                                border.width: 3
                                border.color: power.stateColor
                            }
                        }
                        contentItem: Item {
                            BusyIndicator {
                                anchors.centerIn: parent
                                Accessible.ignored: true
                                // The list still being read spins too: not yet "no server".
                                visible: vm.working || vm.loading
                                running: vm.working || vm.loading
                                width: 72; height: 72
                                Material.accent: power.stateColor
                            }
                            Icon {
                                anchors.centerIn: parent
                                visible: !vm.working && !vm.loading
                                name: "power_settings_new"
                                size: 52
                                color: power.stateColor
                            }
                        }
                    }

                    Label {
                        id: statusLabel
                        Layout.row: 3
                        Layout.topMargin: 4
                        textFormat: Text.PlainText
                        objectName: "connect-status"
                        Layout.alignment: Qt.AlignHCenter
                        text: L10n.tr[vm.statusKey]
                        // The ring keeps the bright mark colour; words take its text shade.
                        color: AppTheme.toneTexts[vm.stateTone]
                        font.bold: true
                        font.pixelSize: 17
                    }

                    // Session statistics
                    ColumnLayout {
                        id: sessionStats
                        Layout.row: 4
                        Layout.topMargin: 8
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 4
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            Icon { name: "schedule"; size: 18; color: AppTheme.onSurfaceVariant }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "connect-uptime"
                                text: vm.uptime
                                font.weight: Font.DemiBold
                                font.family: AppTheme.monoFamily
                                color: vm.connected ? AppTheme.onSurface : AppTheme.onSurfaceVariant
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "connect-traffic"
                            Layout.alignment: Qt.AlignHCenter
                            text: "↑ " + vm.upText + "     ↓ " + vm.downText
                            font.pixelSize: 12
                            color: AppTheme.onSurfaceVariant
                        }
                    }

                    Item { Layout.row: 6; Layout.fillHeight: true; Layout.minimumHeight: 16 }

                    // Invite chip
                    Chip {
                        id: invite
                        objectName: "connect-invite"
                        Layout.row: 7
                        visible: vm.signedIn
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Math.min(340, content.width)
                        fill: AppTheme.alpha(AppTheme.good, 0.10)
                        edge: AppTheme.alpha(AppTheme.good, 0.60)
                        leadingIcon: "card_giftcard"
                        trailingIcon: "qr_code"
                        text: L10n.tr.referralTitle
                        bold: true
                        onClicked: Navigator.open(Navigator.Referral)
                    }
                    // Location chip
                    Chip {
                        id: location
                        objectName: "connect-location"
                        Layout.row: 8
                        Layout.topMargin: 8
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Math.min(340, content.width)
                        fill: AppTheme.card
                        edge: AppTheme.alpha(AppTheme.good, 0.60)
                        leadingIcon: "public"
                        text: vm.hasActive ? L10n.tr.rtAuto + " · " + vm.regionDetail
                              : vm.loading ? L10n.tr.loading : L10n.tr.cnChooseLocation
                        trailingText: L10n.tr.cnChange
                        onClicked: screen.openRoutes()
                    }
                }
            }
        }
    }

    // Explicit leading alignment, so that right to left mirrors it even for
    // values written in Latin letters.
    component TrustLabel: Label {
        Layout.preferredWidth: 104
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 12
        color: AppTheme.onSurfaceVariant
    }
    component TrustValue: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
