import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A bottom navigation bar with one destination per entry.
// model: [{ label, icon, badge }]; the destinations are made once per
// number of entries, so a new badge or language only changes their texts.
ToolBar {
    id: bar
    objectName: "bottomNavBar"
    property var model: []
    property int currentIndex: 0
    signal selected(int index)
    position: ToolBar.Footer
    implicitHeight: 64
    background: Rectangle {
        color: AppTheme.card
        Rectangle { width: parent.width; height: AppTheme.borderWidth; color: AppTheme.outlineVariant }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.model.length
            // A tab button, so that screen readers announce a page tab.
            delegate: TabButton {
                id: dest
                required property int index
                readonly property var entry: bar.model[index] || ({})
                readonly property color tint: checked ? AppTheme.primary : AppTheme.onSurfaceVariant
                objectName: "navBar-" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The selection follows currentIndex; a click only reports it.
                checkable: false
                autoExclusive: false
                checked: index === bar.currentIndex
                padding: 6
                Accessible.name: entry.label || ""
                Accessible.description: (entry.badge || 0) >= 1 ? String(entry.badge) : ""
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: bar.selected(index)
                FocusRing {}
                background: null
                contentItem: ColumnLayout {
                    spacing: 2
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 56; implicitHeight: 30
                        radius: height / 2
                        color: dest.checked ? AppTheme.selectedBackground : AppTheme.clear
                        Icon { anchors.centerIn: parent; name: dest.entry.icon || ""; color: dest.tint }
                        Badge { anchors.right: parent.right; anchors.top: parent.top; anchors.rightMargin: 8; anchors.topMargin: -4; count: dest.entry.badge || 0 }
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: dest.entry.label || ""
                        color: dest.tint
                        font.pixelSize: 12
                        font.weight: dest.checked ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }
    }
}
