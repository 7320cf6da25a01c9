import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// An always-extended navigation rail: a header, then one row per destination.
// model: [{ label, icon, badge }]
Pane {
    id: rail
    objectName: "navRail"
    property var model: []
    property int currentIndex: 0
    property alias header: headerSlot.data
    signal selected(int index)
    padding: 12
    implicitWidth: 196
    Material.elevation: 0

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        Item { id: headerSlot; Layout.fillWidth: true; Layout.preferredHeight: 48 }
        Repeater {
            model: rail.model
            delegate: ItemDelegate {
                id: dest
                required property var modelData
                required property int index
                objectName: "navRail-" + index
                Layout.fillWidth: true
                highlighted: index === rail.currentIndex
                text: modelData.label
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.onPressAction: clicked()
                onClicked: rail.selected(index)
                contentItem: RowLayout {
                    spacing: 12
                    Item {
                        implicitWidth: 24; implicitHeight: 24
                        Icon { anchors.centerIn: parent; name: dest.modelData.icon; color: dest.highlighted ? Material.accentColor : Material.foreground }
                        Badge { anchors.right: parent.right; anchors.top: parent.top; anchors.margins: -6; count: dest.modelData.badge || 0 }
                    }
                    Label { text: dest.modelData.label; Layout.fillWidth: true; elide: Text.ElideRight; font.weight: dest.highlighted ? Font.DemiBold : Font.Normal }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
