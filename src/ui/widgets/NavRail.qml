import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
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
            // A tab button drawn like a list row, so that screen readers
            // announce a page tab (Qt 6.4 takes the role of a control from
            // its type, not from Accessible.role).
            delegate: TabButton {
                id: dest
                required property var modelData
                required property int index
                objectName: "navRail-" + index
                Layout.fillWidth: true
                // The selection follows currentIndex; a click only reports it.
                checkable: false
                autoExclusive: false
                checked: index === rail.currentIndex
                text: modelData.label
                padding: 16
                verticalPadding: 8
                font.capitalization: Font.MixedCase
                Accessible.name: modelData.label
                Accessible.description: (modelData.badge || 0) >= 1 ? String(modelData.badge) : ""
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: rail.selected(index)
                background: Rectangle {
                    implicitHeight: dest.Material.delegateHeight
                    color: dest.checked ? dest.Material.listHighlightColor : "transparent"
                    Ripple {
                        width: parent.width
                        height: parent.height
                        clip: visible
                        pressed: dest.pressed
                        anchor: dest
                        active: enabled && (dest.down || dest.visualFocus || dest.hovered)
                        color: dest.Material.rippleColor
                    }
                }
                contentItem: RowLayout {
                    spacing: 12
                    Item {
                        implicitWidth: 24; implicitHeight: 24
                        Icon { anchors.centerIn: parent; name: dest.modelData.icon; color: dest.checked ? Material.accentColor : Material.foreground }
                        Badge { anchors.right: parent.right; anchors.top: parent.top; anchors.margins: -6; count: dest.modelData.badge || 0 }
                    }
                    Label { text: dest.modelData.label; Layout.fillWidth: true; elide: Text.ElideRight; font.weight: dest.checked ? Font.DemiBold : Font.Normal }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
