import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One ticket: its heading, the conversation, and the reply composer or,
// for a closed ticket, the closed notice.
Page {
    id: screen
    objectName: "ticketThreadScreen"
    property alias ticketId: vm.ticketId
    signal back()

    TicketThreadViewModel { id: vm; onReplyPosted: reply.clear() }

    background: Rectangle { color: AppTheme.windowBackground }

    header: BackTitleBar {
        objectName: "thread"
        title: L10n.tr.myTickets
        onBack: screen.back()
        AppIconButton { objectName: "thread-refresh"; iconName: "refresh"; tip: L10n.tr.retry; enabled: !vm.loadState.busy; onClicked: vm.reload() }
    }

    // Loading or failed; an empty thread shows its heading over the empty text.
    PullRefreshFlickable {
        objectName: "thread-pull"
        anchors.fill: parent
        visible: stateView.drawn
        interactive: vm.loadState.phase !== LoadState.Loading
        contentHeight: height + 1
        onRefreshRequested: vm.reload()
        LoadStateView {
            id: stateView
            objectName: "thread-state"
            load: vm.loadState
            x: 24
            width: parent.width - 48
            height: parent.height
            showsEmpty: false
            onRetry: vm.reload()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: vm.loadState.phase === LoadState.Loaded || vm.loadState.phase === LoadState.Empty
        spacing: 0

        ListView {
            id: thread
            objectName: "thread-messages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            boundsBehavior: Flickable.DragOverBounds
            // The heading sits above the first message, so the top is not at 0:
            // only a pull past the top reloads, as in PullRefreshFlickable.
            onDragEnded: if (verticalOvershoot < -64) vm.reload()
            model: vm.messages
            header: ColumnLayout {
                width: ListView.view.width
                spacing: 8
                Label { textFormat: Text.PlainText; objectName: "thread-heading"; Layout.fillWidth: true; Layout.margins: 16; Layout.bottomMargin: 0; text: vm.heading; font.pixelSize: 18; font.bold: true; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignLeft }
                SupportStatusChip { Layout.leftMargin: 16; text: vm.statusText; tone: vm.statusTone }
                Rectangle { Layout.fillWidth: true; Layout.topMargin: 4; Layout.bottomMargin: 8; implicitHeight: 1; color: AppTheme.outlineVariant }
                Label { textFormat: Text.PlainText; objectName: "thread-empty"; visible: vm.loadState.phase === LoadState.Empty; Layout.fillWidth: true; Layout.margins: 16; text: vm.loadState.text; horizontalAlignment: Text.AlignHCenter; color: AppTheme.onSurfaceVariant }
            }
            delegate: Item {
                id: bubbleRow
                required property int index
                required property string author
                required property string body
                required property string time
                // The user's own messages stand at the trailing edge.
                required property bool mine
                required property int tone
                width: ListView.view.width
                implicitHeight: bubble.height
                Rectangle {
                    id: bubble
                    objectName: "thread-message-" + bubbleRow.index
                    readonly property color ink: AppTheme.onToneSurfaces[bubbleRow.tone]
                    width: Math.min(bubbleText.implicitWidth + 28, screen.width * 0.82 - 32)
                    height: bubbleText.implicitHeight + 20
                    anchors.right: bubbleRow.mine ? parent.right : undefined
                    anchors.left: bubbleRow.mine ? undefined : parent.left
                    anchors.margins: 16
                    radius: AppTheme.cardRadius
                    color: AppTheme.toneSurfaces[bubbleRow.tone]
                    ColumnLayout {
                        id: bubbleText
                        anchors.fill: parent
                        anchors.margins: 10
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 4
                        Label { textFormat: Text.PlainText; Layout.alignment: bubbleRow.mine ? Qt.AlignRight : Qt.AlignLeft; text: bubbleRow.author; font.pixelSize: 11; font.bold: true; opacity: 0.7; color: bubble.ink }
                        Label { textFormat: Text.PlainText; Layout.fillWidth: true; Layout.maximumWidth: screen.width * 0.82 - 60; text: bubbleRow.body; wrapMode: Text.Wrap; color: bubble.ink; horizontalAlignment: Text.AlignLeft }
                        Label { textFormat: Text.PlainText; visible: bubbleRow.time.length > 0; Layout.alignment: bubbleRow.mine ? Qt.AlignRight : Qt.AlignLeft; text: bubbleRow.time; font.pixelSize: 11; opacity: 0.6; color: bubble.ink }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outlineVariant }

        // The closed notice, or the composer.
        Label {
            objectName: "thread-closed"
            visible: vm.closed
            Layout.fillWidth: true
            padding: 16
            text: L10n.tr.ticketClosedNotice
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.onSurfaceVariant
            background: Rectangle { color: AppTheme.card }
        }
        RowLayout {
            visible: !vm.closed
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(reply.implicitHeight, 5 * 22 + 16)
                FormTextArea {
                    id: reply
                    objectName: "thread-reply"
                    placeholderText: L10n.tr.ticketReplyHint
                    wrapMode: TextEdit.Wrap
                    enabled: !vm.sending
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    Accessible.name: L10n.tr.ticketReplyHint
                    onTextChanged: if (length > 5000) remove(5000, length)
                    background: Rectangle {
                        radius: AppTheme.controlRadius
                        color: AppTheme.fieldFill
                        border.width: AppTheme.borderWidth
                        border.color: reply.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                    }
                }
            }
            AppButton {
                id: send
                objectName: "thread-send"
                highlighted: true
                enabled: !vm.sending
                text: L10n.tr.ticketSend
                onClicked: vm.send(reply.text)
                // While sending, a small ring in place of the label, at the label's size.
                contentItem: Item {
                    implicitWidth: sendLabel.implicitWidth
                    implicitHeight: sendLabel.implicitHeight
                    Label {
                        id: sendLabel
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: !vm.sending
                        text: send.text
                        font: send.font
                        color: send.enabled ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
                    }
                    BusyIndicator {
                        objectName: "thread-send-progress"
                        anchors.centerIn: parent
                        width: 22; height: 22
                        padding: 0
                        visible: vm.sending
                        running: visible
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
