import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// An always-extended navigation rail: a header, then one row per destination.
// model: [{ label, icon, badge }]; the rows are made once per number of
// entries, so a new badge or language only changes their texts.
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
    // The window clears to the window background: no second fill to draw.
    background: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        Item { id: headerSlot; Layout.fillWidth: true; Layout.preferredHeight: 48 }
        Repeater {
            model: rail.model.length
            // A tab button drawn like a list row, so that screen readers
            // announce a page tab (Qt 6.4 takes the role of a control from
            // its type, not from Accessible.role).
            delegate: TabButton {
                id: dest
                required property int index
                readonly property var entry: rail.model[index] || ({})
                readonly property color tint: checked ? AppTheme.primary : AppTheme.onSurfaceVariant
                objectName: "navRail-" + index
                Layout.fillWidth: true
                // The selection follows currentIndex; a click only reports it.
                checkable: false
                autoExclusive: false
                checked: index === rail.currentIndex
                text: entry.label || ""
                padding: 16
                verticalPadding: 8
                font.capitalization: Font.MixedCase
                Accessible.name: entry.label || ""
                Accessible.description: (entry.badge || 0) >= 1 ? String(entry.badge) : ""
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: rail.selected(index)
                FocusRing {}
                background: Rectangle {
                    implicitHeight: 48
                    radius: AppTheme.controlRadius
                    color: dest.checked ? AppTheme.selectedBackground
                         : dest.hovered || dest.visualFocus ? AppTheme.alpha(AppTheme.onSurface, 0.06) : AppTheme.clear
                }
                contentItem: RowLayout {
                    spacing: 12
                    Item {
                        implicitWidth: 24; implicitHeight: 24
                        Icon { anchors.centerIn: parent; name: dest.entry.icon || ""; color: dest.tint }
                        Badge { anchors.right: parent.right; anchors.top: parent.top; anchors.margins: -6; count: dest.entry.badge || 0 }
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: dest.entry.label || ""
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        color: dest.checked ? AppTheme.primary : AppTheme.onSurface
                        font.weight: dest.checked ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
