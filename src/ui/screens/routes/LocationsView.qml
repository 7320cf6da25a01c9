import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Where the tunnel exits: automatic, a country or one server.
Item {
    id: view
    objectName: "routes-locations"
    readonly property color good: AppTheme.good

    LocationsViewModel { id: vm }

    ListView {
        id: list
        objectName: "routes-locations-list"
        anchors.fill: parent
        clip: true
        spacing: 0
        model: vm.rows
        boundsBehavior: Flickable.StopAtBounds
        // In the screen's margin beside the cards, not over their edge.
        ScrollBar.vertical: ScrollBar {
            parent: view
            anchors.top: list.top
            anchors.bottom: list.bottom
            anchors.right: list.right
            anchors.rightMargin: -width
        }

        header: ColumnLayout {
            width: list.width
            spacing: 10

            // A radio button to assistive technology, like the rows below.
            RadioButton {
                id: autoCard
                objectName: "routes-auto-card"
                Layout.fillWidth: true
                padding: 14
                autoExclusive: false
                checked: vm.autoSelected
                onToggled: checked = Qt.binding(() => vm.autoSelected)
                indicator: null
                spacing: 0
                Accessible.role: Accessible.RadioButton
                Accessible.name: L10n.tr.rtAuto + " " + L10n.tr.rtRecommended + ", " + L10n.tr.rtWePickFastest
                Accessible.checked: vm.autoSelected
                Accessible.onPressAction: clicked()
                Accessible.onToggleAction: clicked()
                onClicked: vm.chooseAuto()
                background: GroupCard {
                    color: vm.autoSelected ? AppTheme.alpha(view.good, 0.06) : AppTheme.card
                    border.width: vm.autoSelected ? 1.5 : AppTheme.borderWidth
                    border.color: vm.autoSelected ? view.good : AppTheme.outlineVariant
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "public"; size: 26; color: view.good }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        RowLayout {
                            spacing: 6
                            Label { text: L10n.tr.rtAuto; font.bold: true }
                            Label { text: L10n.tr.rtRecommended; color: AppTheme.goodText; font.pixelSize: 12 }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: L10n.tr.rtWePickFastest
                            font.pixelSize: 12
                            color: AppTheme.onSurfaceVariant
                            wrapMode: Text.Wrap
                        }
                    }
                    Icon { objectName: "routes-auto-check"; visible: vm.autoSelected; name: "check_circle"; size: 20; color: view.good }
                }
            }

            Label {
                objectName: "routes-pick-hint"
                Layout.fillWidth: true
                // Only above countries to tap: not over an empty or failed list.
                visible: vm.loadState.phase === LoadState.Loaded
                text: L10n.tr.rtPickHint
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            RowLayout {
                spacing: 8
                AppButton {
                    id: pingButton
                    objectName: "routes-refresh-pings"
                    flat: true
                    font.capitalization: Font.MixedCase
                    enabled: !vm.pinging
                    text: vm.pinging ? L10n.tr.rtPinging : L10n.tr.rtRefreshPings
                    icon.width: 0
                    leftPadding: 12
                    rightPadding: 14
                    contentItem: RowLayout {
                        spacing: 8
                        BusyIndicator {
                            visible: vm.pinging
                            running: vm.pinging
                            implicitWidth: 18
                            implicitHeight: 18
                            padding: 0
                        }
                        Icon { visible: !vm.pinging; name: "network_ping"; size: 18; color: AppTheme.primary }
                        Label { textFormat: Text.PlainText; text: pingButton.text; color: pingButton.enabled ? AppTheme.primary : AppTheme.onSurfaceVariant }
                    }
                    background: Rectangle {
                        radius: AppTheme.controlRadius
                        color: AppTheme.card
                        border.width: AppTheme.borderWidth
                        border.color: AppTheme.outline
                    }
                    onClicked: vm.refreshPings()
                }
            }

            // Under the header, above the countries: the spinner, the
            // failure with its text button, or the empty text; no icons.
            LoadStateView {
                objectName: "routes-locations-state"
                Layout.fillWidth: true
                load: vm.loadState
                onRetry: vm.retry()
            }
            Item { implicitHeight: 2 }
        }

        delegate: CountryRow {
            width: list.width
            onChosen: (index) => vm.chooseRow(index)
            onToggledOpen: (index) => vm.toggleRow(index)
        }
        footer: Item { width: list.width; height: 16 }
    }
}
