import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The setup assistant: five questions, each of which can be skipped, then a
// summary; Done writes the answers, the close button discards them.
Page {
    id: wizard
    objectName: "setupWizard"
    signal closed()
    // One column for the counter, the page and the buttons.
    readonly property real columnWidth: Math.min(width - 48, AppTheme.contentWidth)
    // Too narrow a column for a question and its answer side by side.
    readonly property bool stackedSummary: columnWidth < 560

    SetupWizardViewModel { id: vm; onClosed: wizard.closed() }

    background: Rectangle { color: AppTheme.windowBackground }

    header: ColumnLayout {
        spacing: 0
        BackTitleBar {
            objectName: "wizard-appbar"
            Layout.fillWidth: true
            backName: "wizard-close"
            backIcon: "close"
            backTip: L10n.tr.close
            title: L10n.tr.wizardTitle
            onBack: vm.close()
        }
        Rectangle {
            objectName: "wizard-progress"
            Layout.fillWidth: true
            implicitHeight: 3
            color: AppTheme.outlineVariant
            Rectangle { anchors.left: parent.left; height: parent.height; width: parent.width * vm.progress; color: AppTheme.primary }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "wizard-step"
            visible: !vm.onSummary
            // In the page's column, above the question it counts.
            Layout.preferredWidth: wizard.columnWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            horizontalAlignment: Text.AlignLeft
            text: vm.stepLabel
            color: AppTheme.onSurfaceVariant
            font.pixelSize: 12
        }
    }

    // The page shown: one question at a time, or the summary. Only the
    // buttons change it; each change slides the new page in over 220 ms.
    property int shownStep: vm.step
    onShownStepChanged: pageIn.restart()
    ParallelAnimation {
        id: pageIn
        NumberAnimation { target: pages; property: "opacity"; from: 0.0; to: 1.0; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation { target: pages; property: "slide"; from: 24; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }

    Item {
        id: pages
        property real slide: 0
        anchors.fill: parent
        anchors.bottomMargin: buttons.visible ? buttons.height + 16 : 0
        transform: Translate { x: L10n.rightToLeft ? -pages.slide : pages.slide }

        Flickable {
            id: question
            objectName: "wizard-question"
            anchors.fill: parent
            visible: !vm.onSummary
            contentHeight: column.implicitHeight + 32
            clip: true
            ColumnLayout {
                id: column
                width: wizard.columnWidth
                x: (parent.width - width) / 2
                y: 16
                spacing: 12
                Label { textFormat: Text.PlainText; text: L10n.tr[vm.titleKey(vm.step)]; font.pixelSize: 22; font.bold: true; wrapMode: Text.Wrap; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                Label { textFormat: Text.PlainText; text: L10n.tr[vm.bodyKey(vm.step)]; color: AppTheme.onSurfaceVariant; wrapMode: Text.Wrap; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; Layout.bottomMargin: 8 }
                Repeater {
                    model: vm.stepChoices
                    delegate: WizardChoiceTile {
                        required property var modelData
                        required property int index
                        objectName: "wizard-choice-" + vm.step + "-" + index
                        Layout.fillWidth: true
                        label: L10n.tr[modelData.label]
                        hint: modelData.hint.length > 0 ? L10n.tr[modelData.hint] : ""
                        chosen: vm.answers[vm.step] === modelData.value
                        onClicked: vm.choose(modelData.value)
                    }
                }
            }
        }

        // Summary
        Flickable {
            objectName: "wizard-summary"
            anchors.fill: parent
            visible: vm.onSummary
            contentHeight: done.implicitHeight + 32
            clip: true
            ColumnLayout {
                id: done
                width: wizard.columnWidth
                x: (parent.width - width) / 2
                y: 16
                spacing: 12
                // A Done that stopped at a refusal does not say all is set.
                Icon { objectName: "wizard-summary-icon"; Layout.alignment: Qt.AlignHCenter; name: vm.refused ? "error_outline" : "check_circle_outline"; size: 72; color: vm.refused ? AppTheme.error : AppTheme.primary }
                Label { objectName: "wizard-summary-title"; Layout.fillWidth: true; text: vm.refused ? L10n.tr.wizardRefusedTitle : L10n.tr.wizardDoneTitle; font.pixelSize: 22; font.bold: true; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter }
                Label { objectName: "wizard-summary-body"; Layout.fillWidth: true; text: vm.refused ? L10n.tr.wizardRefusedBody : L10n.tr.wizardDoneBody; color: AppTheme.onSurfaceVariant; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter }
                GroupCard {
                    padding: 8
                    Layout.fillWidth: true
                    ColumnLayout {
                        id: rows
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            objectName: "wizard-summary-empty"
                            visible: vm.summaryRows.length === 0
                            Layout.fillWidth: true
                            Layout.margins: 8
                            text: L10n.tr.wizardDoneBody
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: AppTheme.onSurfaceVariant
                            horizontalAlignment: Text.AlignLeft
                        }
                        Repeater {
                            model: vm.summaryRows
                            delegate: ColumnLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                spacing: 0
                                Divider { visible: index > 0 }
                                // Question and answer side by side; on a narrow
                                // window the answer takes a line of its own under
                                // the question, at the row's end, so that neither
                                // is squeezed into a column of a few words. Placed
                                // by anchors and widths of the row: wrapped texts
                                // in nested layouts kept a stale width after a
                                // resize.
                                Item {
                                    id: line
                                    objectName: "wizard-summary-row-" + index
                                    readonly property real textStart: 30
                                    Layout.fillWidth: true
                                    Layout.margins: 8
                                    implicitHeight: Math.max(20, wizard.stackedSummary
                                        ? question.implicitHeight + 2 + answer.implicitHeight
                                        : Math.max(question.implicitHeight, answer.implicitHeight))
                                    Icon { anchors.left: parent.left; anchors.top: parent.top; name: modelData.refused ? "error_outline" : modelData.icon; size: 20; color: modelData.refused ? AppTheme.error : AppTheme.onSurfaceVariant }
                                    Label {
                                        id: question
                                        anchors.left: parent.left
                                        anchors.leftMargin: line.textStart
                                        width: wizard.stackedSummary ? line.width - line.textStart : line.width - line.textStart - answer.width - 10
                                        textFormat: Text.PlainText
                                        text: modelData.title
                                        wrapMode: Text.Wrap
                                        font.pixelSize: 13
                                        horizontalAlignment: Text.AlignLeft
                                    }
                                    Label {
                                        id: answer
                                        anchors.right: parent.right
                                        y: wizard.stackedSummary ? question.implicitHeight + 2 : 0
                                        width: wizard.stackedSummary ? line.width - line.textStart : Math.min(implicitWidth, line.width * 0.45)
                                        textFormat: Text.PlainText
                                        text: modelData.answer
                                        font.bold: true
                                        color: modelData.refused ? AppTheme.error : AppTheme.primary
                                        font.pixelSize: 13
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: Text.AlignRight
                                    }
                                }
                            }
                        }
                    }
                }
                // Why the last Done stopped; Done tries again.
                ErrorBanner {
                    objectName: "wizard-error"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    message: vm.errorText
                }
                PrimaryButton {
                    objectName: "wizard-finish"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: L10n.tr.wizardFinish
                    loading: vm.finishing
                    onClicked: vm.finish()
                }
            }
        }
    }

    RowLayout {
        id: buttons
        visible: !vm.onSummary
        // The column's width, so the buttons stand under the answers.
        width: wizard.columnWidth
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 8
        AppButton { objectName: "wizard-back"; visible: vm.canGoBack; flat: true; text: L10n.tr.wizardBack; onClicked: vm.back() }
        Item { Layout.fillWidth: true }
        AppButton { objectName: "wizard-skip"; flat: true; text: L10n.tr.wizardSkip; onClicked: vm.skip() }
        AppButton { objectName: "wizard-next"; highlighted: true; enabled: vm.canGoNext; text: L10n.tr.wizardNext; onClicked: vm.next() }
    }
}
