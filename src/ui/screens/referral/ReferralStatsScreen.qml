import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// How many people signed up through the user's link and the state of
// their rewards.
Page {
    id: screen
    objectName: "referralStatsScreen"
    signal back()

    ReferralStatsViewModel { id: vm }

    background: Rectangle { color: AppTheme.windowBackground }

    header: BackTitleBar {
        objectName: "referralStats"
        title: L10n.tr.referralStatsTitle
        onBack: screen.back()
    }

    component Counter: GroupCard {
        id: counter
        property string value
        property string label
        horizontalPadding: 8
        verticalPadding: 14
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
        ColumnLayout {
            id: counterColumn
            Layout.fillWidth: true
            spacing: 4
            Label {
                textFormat: Text.PlainText
                objectName: counter.objectName + "-value"
                Layout.fillWidth: true
                text: counter.value
                font.pixelSize: 24
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                color: AppTheme.onSurface
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: counter.label
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                color: AppTheme.onSurfaceVariant
            }
        }
    }

    PullRefreshFlickable {
        id: flick
        objectName: "referralStats-body"
        anchors.fill: parent
        interactive: vm.loadState.phase !== LoadState.Loading
        contentWidth: width
        contentHeight: Math.max(height, (column.visible ? column.implicitHeight : failure.implicitHeight) + 32)
        onRefreshRequested: vm.reload()

        // The empty list is drawn in its card, under the counters.
        LoadStateView {
            id: failure
            objectName: "referralStats-state"
            load: vm.loadState
            width: flick.width - 48
            height: flick.height - 32
            x: 24
            y: 16
            showsEmpty: false
            retryText: L10n.tr.referralRetry
            onRetry: vm.reload()
        }

        ColumnLayout {
            id: column
            readonly property bool empty: vm.loadState.phase === LoadState.Empty
            visible: empty || vm.loadState.phase === LoadState.Loaded
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, AppTheme.contentWidth)
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Counter { objectName: "referralStats-invited"; value: vm.invitedCount; label: L10n.tr.referralStatsInvited }
                Counter { objectName: "referralStats-pending"; value: vm.pendingRewards; label: L10n.tr.referralStatsPending }
                Counter { objectName: "referralStats-granted"; value: vm.grantedRewards; label: L10n.tr.referralStatsGranted }
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: vm.listShown
                text: L10n.tr.referralInvitedHeader
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            // Counters of friends the reply does not list: said in the
            // list's place, never "No invitees yet." under them.
            GroupCard {
                objectName: "referralStats-unlisted"
                padding: 0
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: vm.unlistedText.length > 0
                Label {
                    textFormat: Text.PlainText
                    objectName: "referralStats-unlisted-text"
                    Layout.fillWidth: true
                    Layout.margins: 20
                    text: vm.unlistedText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.onSurfaceVariant
                }
            }

            GroupCard {
                objectName: "referralStats-list"
                padding: 0
                Layout.fillWidth: true
                visible: vm.listShown

                Label {
                    id: emptyText
                    textFormat: Text.PlainText
                    objectName: "referralStats-empty"
                    visible: column.empty
                    Layout.fillWidth: true
                    Layout.margins: 20
                    text: vm.loadState.text
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.onSurfaceVariant
                }

                ColumnLayout {
                    id: rows
                    visible: !column.empty
                    Layout.fillWidth: true
                    spacing: 0
                    Repeater {
                        model: vm.invitees
                        delegate: ColumnLayout {
                            id: row
                            required property int index
                            required property string name
                            required property bool anonymous
                            required property string date
                            required property int chip
                            required property string chipText
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle {
                                visible: row.index > 0
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: AppTheme.outlineVariant
                            }
                            RowLayout {
                                objectName: "referralStats-row-" + row.index
                                Layout.fillWidth: true
                                Layout.margins: 14
                                spacing: 12
                                Accessible.role: Accessible.ListItem
                                Accessible.name: row.name + (row.date.length > 0 ? ", " + row.date : "")
                                                 + (row.chipText.length > 0 ? ", " + row.chipText : "")
                                Icon { name: "person"; size: 24; color: AppTheme.onSurfaceVariant }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        textFormat: Text.PlainText
                                        objectName: "referralStats-row-" + row.index + "-name"
                                        Layout.fillWidth: true
                                        text: row.name
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        horizontalAlignment: Text.AlignLeft
                                        color: AppTheme.onSurface
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        objectName: "referralStats-row-" + row.index + "-date"
                                        visible: row.date.length > 0
                                        text: row.date
                                        font.pixelSize: 12
                                        color: AppTheme.onSurfaceVariant
                                    }
                                }
                                Rectangle {
                                    id: rewardBadge
                                    objectName: "referralStats-row-" + row.index + "-chip"
                                    visible: row.chip !== RewardChip.Hidden
                                    readonly property color accent: row.chip === RewardChip.Granted ? AppTheme.primary : AppTheme.onSurfaceVariant
                                    implicitWidth: chipRow.implicitWidth + 16
                                    implicitHeight: chipRow.implicitHeight + 8
                                    radius: height / 2
                                    color: AppTheme.alpha(accent, 0.12)
                                    RowLayout {
                                        id: chipRow
                                        anchors.centerIn: parent
                                        spacing: 4
                                        Icon {
                                            name: row.chip === RewardChip.Granted ? "check_circle" : "schedule"
                                            size: 16
                                            color: rewardBadge.accent
                                        }
                                        Label {
                                            textFormat: Text.PlainText
                                            text: row.chipText
                                            font.pixelSize: 12
                                            font.weight: Font.DemiBold
                                            color: rewardBadge.accent
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
