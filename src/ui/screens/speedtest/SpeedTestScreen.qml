import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The speed test: a run tab with the progress of the test under way and the
// leaderboard of this visit, and a history tab with the stored results.
Page {
    id: screen
    objectName: "speedTestScreen"
    signal back()

    SpeedTestViewModel { id: vm }

    background: Rectangle { color: AppTheme.windowBackground }

    header: ColumnLayout {
        spacing: 0
        BackTitleBar {
            objectName: "speedTest"
            Layout.fillWidth: true
            title: L10n.tr.speedTest
            onBack: screen.back()
        }
        TabBar {
            id: tabs
            objectName: "speedTest-tabs"
            Layout.fillWidth: true
            currentIndex: pages.currentIndex
            background: Rectangle { color: AppTheme.windowBackground }
            // As written, as on the window's other tabs (the style sets
            // tabs in capitals).
            font.capitalization: Font.MixedCase
            TabButton {
                objectName: "speedTest-tab-run"
                text: L10n.tr.speedTestRun
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: pages.currentIndex = 0
            }
            TabButton {
                objectName: "speedTest-tab-history"
                text: L10n.tr.speedTestHistory
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: pages.currentIndex = 1
            }
        }
    }

    // The tabs choose the page; a stack, not a swipe view: a swipe view laid
    // out again right to left (a change to Persian) could come to rest
    // between its pages and show neither.
    StackLayout {
        id: pages
        anchors.fill: parent

        // Run
        Flickable {
            objectName: "speedTest-run"
            contentHeight: runColumn.implicitHeight + 32
            clip: true
            ColumnLayout {
                id: runColumn
                width: Math.min(parent.width - 32, AppTheme.contentWidth)
                x: (parent.width - width) / 2
                y: 16
                spacing: 12

                GroupCard {
                    padding: 20
                    Layout.fillWidth: true
                    ColumnLayout {
                        id: card
                        Layout.fillWidth: true
                        spacing: 14

                        RowLayout {
                            visible: vm.currentLabel.length > 0
                            Layout.alignment: Qt.AlignHCenter
                            Layout.fillWidth: false
                            spacing: 8
                            Label {
                                textFormat: Text.PlainText
                                objectName: "speedTest-server"
                                text: vm.currentLabel
                                elide: Text.ElideRight
                                Layout.maximumWidth: card.width - 80
                                font.weight: Font.DemiBold
                            }
                            Rectangle {
                                objectName: "speedTest-badge"
                                visible: vm.badgeText.length > 0
                                radius: height / 2
                                implicitHeight: 22
                                implicitWidth: badge.implicitWidth + 14
                                color: AppTheme.secondaryContainer
                                Label { id: badge; textFormat: Text.PlainText; anchors.centerIn: parent; text: vm.badgeText; color: AppTheme.onSecondaryContainer; font.pixelSize: 12; font.bold: true }
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "speedTest-value"
                            Layout.alignment: Qt.AlignHCenter
                            text: vm.bigNumber
                            color: AppTheme.primary
                            font.pixelSize: 44
                            font.bold: true
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "speedTest-phase"
                            Layout.alignment: Qt.AlignHCenter
                            text: vm.phaseLabel
                            color: AppTheme.onSurfaceVariant
                        }
                        // Overall progress; still while nothing runs.
                        Rectangle {
                            objectName: "speedTest-progress"
                            Layout.fillWidth: true
                            implicitHeight: 8
                            radius: 4
                            color: AppTheme.outlineVariant
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: vm.phaseLabel
                            Rectangle {
                                width: parent.width * Math.max(0, Math.min(1, vm.progress))
                                height: parent.height
                                radius: 4
                                color: AppTheme.primary
                                anchors.left: parent.left
                            }
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 8
                            SpeedTestPhaseChip { objectName: "speedTest-chip-latency"; text: L10n.tr.speedTestLatency; phaseState: vm.chipStates[0] }
                            SpeedTestPhaseChip { objectName: "speedTest-chip-download"; text: L10n.tr.speedTestDownload; phaseState: vm.chipStates[1] }
                            SpeedTestPhaseChip { objectName: "speedTest-chip-upload"; text: L10n.tr.speedTestUpload; phaseState: vm.chipStates[2] }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            // Filled, and while it cannot start a neutral fill
                            // with a readable label, never a hole beside
                            // "All servers".
                            PrimaryButton {
                                objectName: "speedTest-start"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.preferredHeight: 54
                                enabled: vm.canStart
                                iconName: vm.running ? "stop" : "play_arrow"
                                text: vm.running ? L10n.tr.speedTestStop : L10n.tr.speedTestStart
                                onClicked: vm.running ? vm.stop() : vm.start()
                            }
                            AppButton {
                                objectName: "speedTest-run-all"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.preferredHeight: 54
                                flat: true
                                enabled: vm.canRunAll
                                text: L10n.tr.speedTestRunAll
                                contentItem: RowLayout {
                                    spacing: 6
                                    Item { Layout.fillWidth: true }
                                    Icon { name: "travel_explore"; size: 20; color: AppTheme.primary; opacity: parent.parent.enabled ? 1 : 0.5 }
                                    Label { textFormat: Text.PlainText; text: parent.parent.text; color: AppTheme.primary; font.weight: Font.DemiBold; opacity: parent.parent.enabled ? 1 : 0.5 }
                                    Item { Layout.fillWidth: true }
                                }
                                background: Rectangle {
                                    implicitHeight: 44
                                    radius: AppTheme.controlRadius
                                    color: AppTheme.card
                                    border.width: AppTheme.borderWidth
                                    border.color: AppTheme.outline
                                    opacity: parent.enabled ? 1 : 0.5
                                }
                                onClicked: vm.runAll()
                            }
                        }
                        Label {
                            objectName: "speedTest-not-connected"
                            visible: !vm.connected
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: L10n.tr.speedTestNotConnected
                            color: AppTheme.error
                        }
                    }
                }

                Label {
                    visible: vm.hasResults
                    text: L10n.tr.speedTestLeaderboard
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurfaceVariant
                    Layout.topMargin: 8
                }
                GroupCard {
                    objectName: "speedTest-leaderboard"
                    padding: 0
                    visible: vm.hasResults
                    Layout.fillWidth: true
                    ColumnLayout {
                        id: board
                        Layout.fillWidth: true
                        spacing: 0
                        Repeater {
                            model: vm.leaderboard
                            delegate: ColumnLayout {
                                required property int index
                                required property int rank
                                required property string label
                                required property string summary
                                Layout.fillWidth: true
                                spacing: 0
                                Rectangle { visible: index > 0; Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outlineVariant }
                                RowLayout {
                                    objectName: "speedTest-row-" + index
                                    Layout.fillWidth: true
                                    Layout.margins: 12
                                    spacing: 12
                                    Rectangle {
                                        implicitWidth: 32; implicitHeight: 32; radius: 16
                                        color: rank === 1 ? AppTheme.alpha(AppTheme.warn, 0.18) : AppTheme.windowBackground
                                        Label {
                                            textFormat: Text.PlainText
                                            anchors.centerIn: parent
                                            text: String(rank)
                                            font.bold: true
                                            color: rank === 1 ? AppTheme.warnText : AppTheme.onSurfaceVariant
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Label { textFormat: Text.PlainText; text: label; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                                        Label { textFormat: Text.PlainText; objectName: "speedTest-summary"; text: summary; color: AppTheme.onSurfaceVariant; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // History
        Item {
            objectName: "speedTest-history"
            // The first read's spinner, the empty text, or a failed read with Retry.
            LoadStateView {
                objectName: "speedTest-history-state"
                load: vm.historyState
                anchors.fill: parent
                anchors.margins: 24
                onRetry: vm.reloadHistory()
            }
            ListView {
                id: historyList
                anchors.fill: parent
                anchors.margins: 16
                visible: vm.historyState.phase === LoadState.Loaded
                clip: true
                spacing: 8
                model: vm.history
                delegate: GroupCard {
                    required property string label
                    required property string summary
                    required property string time
                    padding: 12
                    width: Math.min(ListView.view.width, AppTheme.contentWidth)
                    x: (ListView.view.width - width) / 2
                    ColumnLayout {
                        id: entry
                        Layout.fillWidth: true
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            Label { textFormat: Text.PlainText; text: label; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                            Label { textFormat: Text.PlainText; text: time; color: AppTheme.onSurfaceVariant; font.pixelSize: 12 }
                        }
                        Label { textFormat: Text.PlainText; text: summary; color: AppTheme.onSurfaceVariant; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                    }
                }
                footer: Item {
                    width: ListView.view.width
                    implicitHeight: clear.implicitHeight + 16
                    AppButton {
                        id: clear
                        objectName: "speedTest-clear-history"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        flat: true
                        icon.source: ""
                        text: L10n.tr.speedTestClearHistory
                        contentItem: RowLayout {
                            spacing: 6
                            Icon { name: "delete_outline"; size: 20; color: AppTheme.primary }
                            Label { text: L10n.tr.speedTestClearHistory; color: AppTheme.primary; font.weight: Font.DemiBold }
                        }
                        onClicked: vm.clearHistory()
                    }
                }
            }
        }
    }
}
