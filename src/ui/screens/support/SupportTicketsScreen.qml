import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The user's support tickets: pull the list down, or use the refresh
// action, to load it again.
Page {
    id: screen
    objectName: "supportTicketsScreen"
    signal back()

    SupportTicketsViewModel { id: vm; onOpenThread: (ticketId) => Navigator.open(Navigator.TicketThread, { ticketId: ticketId }) }
    // Back from a thread: a status changed meanwhile shows at once.
    StackView.onActivated: vm.returned()

    background: Rectangle { color: AppTheme.windowBackground }

    header: BackTitleBar {
        objectName: "tickets"
        title: L10n.tr.myTickets
        onBack: screen.back()
        AppIconButton { objectName: "tickets-refresh"; iconName: "refresh"; tip: L10n.tr.retry; enabled: !vm.loadState.busy; onClicked: vm.refresh() }
    }

    ListView {
        id: list
        objectName: "tickets-list"
        anchors.fill: parent
        anchors.margins: 16
        visible: vm.loadState.phase === LoadState.Loaded
        spacing: 4
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -64) vm.refresh()
        model: vm.tickets
        delegate: AbstractButton {
            id: row
            required property int index
            required property int number
            required property string title
            required property string statusText
            required property int statusTone
            required property string updated
            objectName: "ticket-row-" + index
            width: Math.min(ListView.view.width, AppTheme.contentWidth)
            x: (ListView.view.width - width) / 2
            implicitHeight: content.implicitHeight + 24
            Accessible.role: Accessible.Button
            Accessible.name: title + ", " + statusText
            Accessible.onPressAction: clicked()
            onClicked: vm.open(index)
            background: GroupCard {
                color: row.down ? AppTheme.selectedBackground : AppTheme.card
                border.width: AppTheme.borderWidth
                border.color: AppTheme.outlineVariant
            }
            contentItem: RowLayout {
                id: content
                spacing: 12
                Rectangle {
                    Layout.leftMargin: 12
                    implicitWidth: 40; implicitHeight: 40; radius: 20
                    color: AppTheme.selectedBackground
                    Label { textFormat: Text.PlainText; anchors.centerIn: parent; text: "#" + row.number; font.pixelSize: 11; font.bold: true; color: AppTheme.primary }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.title; font.weight: Font.DemiBold; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; horizontalAlignment: Text.AlignLeft }
                    SupportStatusChip { text: row.statusText; tone: row.statusTone }
                }
                Label { textFormat: Text.PlainText; Layout.rightMargin: 12; text: row.updated; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
            }
        }
    }

    // Loading, failed or empty: a centred state that can be pulled down, and the refresh action above.
    PullRefreshFlickable {
        objectName: "tickets-pull"
        anchors.fill: parent
        visible: stateView.drawn
        interactive: vm.loadState.phase !== LoadState.Loading
        contentHeight: height + 1
        onRefreshRequested: vm.refresh()
        LoadStateView {
            id: stateView
            objectName: "tickets-state"
            load: vm.loadState
            x: 24
            width: parent.width - 48
            height: parent.height
            emptyIcon: "forum"
            onRetry: vm.refresh()
        }
    }
}
