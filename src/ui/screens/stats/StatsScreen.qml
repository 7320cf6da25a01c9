import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Usage statistics: the period's traffic against the plan's quota, the
// series as bars and the traffic by server. Pull the body down to reload.
Page {
    id: screen
    objectName: "statsScreen"
    signal back()

    StatsViewModel { id: vm }

    background: Rectangle { color: AppTheme.windowBackground }

    header: ColumnLayout {
        spacing: 8
        BackTitleBar {
            objectName: "stats"
            Layout.fillWidth: true
            title: L10n.tr.statsTitle
            onBack: screen.back()
        }
        SegmentedPill {
            objectName: "stats-period"
            Layout.fillWidth: true
            Layout.maximumWidth: 480
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            labels: [L10n.tr.statsPeriod1d, L10n.tr.statsPeriod7d, L10n.tr.statsPeriod30d, L10n.tr.statsPeriod90d]
            currentIndex: vm.periodIndex
            onSelected: (index) => vm.selectPeriod(index)
        }
    }

    // The spinner, or a failed load: why it failed, with a retry; never an empty period.
    LoadStateView {
        objectName: "stats-state"
        load: vm.loadState
        anchors.fill: parent
        anchors.margins: 24
        onRetry: vm.refresh()
    }

    Flickable {
        id: body
        objectName: "stats-body"
        anchors.fill: parent
        visible: vm.loadState.phase === LoadState.Loaded
        contentHeight: cards.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -64) vm.refresh()

        ColumnLayout {
            id: cards
            width: Math.min(parent.width - 32, AppTheme.contentWidth)
            x: (parent.width - width) / 2
            y: 16
            spacing: 12

            // Plan usage
            GroupCard {
                objectName: "stats-quota"
                padding: 16
                Layout.fillWidth: true
                ColumnLayout {
                    id: quota
                    Layout.fillWidth: true
                    spacing: 10
                    RowLayout {
                        spacing: 8
                        Icon { name: "data_saver_off"; size: 20; color: AppTheme.primary }
                        Label { text: L10n.tr.statsUsageTitle; font.weight: Font.DemiBold; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                        Rectangle {
                            objectName: "stats-unlimited"
                            visible: vm.unlimited
                            radius: height / 2
                            implicitHeight: 22
                            implicitWidth: unlimitedLabel.implicitWidth + 16
                            color: AppTheme.alpha(AppTheme.primary, 0.15)
                            Label { id: unlimitedLabel; anchors.centerIn: parent; text: L10n.tr.statsUnlimited; color: AppTheme.primary; font.pixelSize: 11; font.bold: true }
                        }
                    }
                    RowLayout {
                        spacing: 8
                        Label { textFormat: Text.PlainText; objectName: "stats-used"; text: vm.usedText; font.pixelSize: 28; font.bold: true }
                        Label { textFormat: Text.PlainText; objectName: "stats-used-detail"; text: vm.usedDetail; color: AppTheme.onSurfaceVariant; font.pixelSize: 13; Layout.alignment: Qt.AlignBaseline; Layout.fillWidth: true; elide: Text.ElideRight; horizontalAlignment: Text.AlignLeft }
                    }
                    Rectangle {
                        objectName: "stats-quota-bar"
                        visible: !vm.unlimited
                        Layout.fillWidth: true
                        implicitHeight: 8
                        radius: 4
                        color: AppTheme.outlineVariant
                        Rectangle {
                            objectName: "stats-quota-fill"
                            anchors.left: parent.left
                            width: parent.width * vm.usedFraction
                            height: parent.height
                            radius: 4
                            color: vm.warning ? AppTheme.tones[vm.quotaTone] : AppTheme.primary
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "stats-remaining"
                        visible: !vm.unlimited
                        text: vm.remainingText
                        color: vm.warning ? AppTheme.toneTexts[vm.quotaTone] : AppTheme.onSurfaceVariant
                        font.weight: vm.warning ? Font.DemiBold : Font.Normal
                        font.pixelSize: 13
                    }
                    RowLayout {
                        visible: vm.plan.length > 0
                        spacing: 6
                        Icon { name: "workspace_premium"; size: 16; color: AppTheme.onSurfaceVariant }
                        Label { textFormat: Text.PlainText; objectName: "stats-plan"; text: vm.plan; font.pixelSize: 12; font.weight: Font.DemiBold; color: AppTheme.onSurfaceVariant }
                    }
                }
            }

            // Daily traffic
            GroupCard {
                objectName: "stats-chart-card"
                padding: 16
                Layout.fillWidth: true
                ColumnLayout {
                    id: chartColumn
                    Layout.fillWidth: true
                    spacing: 10
                    Label { text: L10n.tr.statsSparklineTitle; font.weight: Font.DemiBold; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                    Label {
                        objectName: "stats-series-empty"
                        visible: !vm.hasSeries
                        text: L10n.tr.statsNoData
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        color: AppTheme.onSurfaceVariant
                    }
                    // The chart's scale: the tallest bar's value above the
                    // guide line at its top.
                    Label {
                        textFormat: Text.PlainText
                        objectName: "stats-chart-peak"
                        visible: vm.hasSeries && text.length > 0
                        Layout.fillWidth: true
                        Layout.bottomMargin: -6
                        text: chart.peakText
                        font.pixelSize: 12
                        color: AppTheme.onSurfaceVariant
                        horizontalAlignment: Text.AlignLeft
                    }
                    UsageBarChart {
                        id: chart
                        objectName: "stats-chart"
                        visible: vm.hasSeries
                        Layout.fillWidth: true
                        implicitHeight: 80
                        values: vm.series
                        color: AppTheme.primary
                        guideColor: AppTheme.outlineVariant
                        // Time runs left to right in every language.
                        LayoutMirroring.enabled: false
                        Accessible.role: Accessible.Chart
                        Accessible.name: L10n.tr.statsSparklineTitle
                    }
                }
            }

            // By server
            GroupCard {
                objectName: "stats-nodes"
                padding: 16
                Layout.fillWidth: true
                ColumnLayout {
                    id: nodeColumn
                    Layout.fillWidth: true
                    spacing: 12
                    RowLayout {
                        spacing: 8
                        Icon { name: "dns"; size: 20; color: AppTheme.primary }
                        Label { text: L10n.tr.statsByNodeTitle; font.weight: Font.DemiBold; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                    }
                    Label {
                        objectName: "stats-nodes-empty"
                        visible: !vm.hasNodes
                        text: L10n.tr.statsNoData
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        color: AppTheme.onSurfaceVariant
                    }
                    Repeater {
                        model: vm.nodes
                        delegate: ColumnLayout {
                            required property int index
                            required property string label
                            required property string bytes
                            required property real fraction
                            objectName: "stats-node-" + index
                            Layout.fillWidth: true
                            spacing: 4
                            RowLayout {
                                Layout.fillWidth: true
                                Label { textFormat: Text.PlainText; text: label; font.weight: Font.DemiBold; elide: Text.ElideRight; maximumLineCount: 1; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                                Label { textFormat: Text.PlainText; text: bytes; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 4
                                radius: 2
                                color: AppTheme.outlineVariant
                                Rectangle { anchors.left: parent.left; width: parent.width * fraction; height: parent.height; radius: 2; color: AppTheme.primary }
                            }
                        }
                    }
                }
            }
        }
    }
}
