import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The routes tab: where the tunnel exits, the routing policy and the
// network settings, one segment at a time. Each segment is built anew when
// it is selected.
Page {
    id: screen
    objectName: "routesScreen"
    property int segment: 0
    property bool wide: false

    background: Rectangle { color: AppTheme.windowBackground }

    Component { id: locationsView; LocationsView {} }
    Component { id: policiesView; PoliciesView {} }
    Component { id: networkView; NetworkView {} }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            objectName: "routes-title"
            text: L10n.tr.rtTitle
            font.pixelSize: 22
            font.bold: true
        }
        SegmentedPill {
            id: pill
            objectName: "routes-segments"
            visible: screen.wide
            Layout.fillWidth: true
            labels: [L10n.tr.rtTabLocations, L10n.tr.rtTabPolicies, L10n.tr.network]
            currentIndex: Math.max(0, Math.min(2, screen.segment))
            onSelected: (index) => screen.segment = index
        }
        Loader {
            objectName: "routes-segment-view"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: screen.segment === 0 ? locationsView : screen.segment === 1 ? policiesView : networkView
        }
        SegmentedPill {
            objectName: "routes-segments"
            visible: !screen.wide
            Layout.fillWidth: true
            labels: pill.labels
            currentIndex: pill.currentIndex
            onSelected: (index) => screen.segment = index
        }
    }
}
