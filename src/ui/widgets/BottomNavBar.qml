import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A bottom navigation bar with one destination per entry.
// model: [{ label, icon, badge }]
ToolBar {
    id: bar
    objectName: "bottomNavBar"
    property var model: []
    property int currentIndex: 0
    signal selected(int index)
    position: ToolBar.Footer
    implicitHeight: 64
    // The surface of the theme, not the primary colour a tool bar takes.
    background: Rectangle {
        color: bar.Material.theme === Material.Dark ? "#1E1E2C" : "#F3F3F6"
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.3) }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.model
            // A tab button, so that screen readers announce a page tab.
            delegate: TabButton {
                id: dest
                required property var modelData
                required property int index
                objectName: "navBar-" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The selection follows currentIndex; a click only reports it.
                checkable: false
                autoExclusive: false
                checked: index === bar.currentIndex
                padding: 6
                Accessible.name: modelData.label
                Accessible.description: (modelData.badge || 0) >= 1 ? String(modelData.badge) : ""
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: bar.selected(index)
                contentItem: ColumnLayout {
                    spacing: 2
                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 24; implicitHeight: 24
                        Icon { anchors.centerIn: parent; name: dest.modelData.icon; color: dest.checked ? Material.accentColor : Material.foreground }
                        Badge { anchors.right: parent.right; anchors.top: parent.top; anchors.margins: -6; count: dest.modelData.badge || 0 }
                    }
                    Label { Layout.alignment: Qt.AlignHCenter; text: dest.modelData.label; font.pixelSize: 12 }
                }
            }
        }
    }
}
