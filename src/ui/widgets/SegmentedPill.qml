import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Segments side by side in equal widths, the selected one highlighted.
// Each segment is a tab button so that screen readers announce a page tab
// (Qt 6.4 takes the role of a control from its type, not from Accessible.role).
Rectangle {
    id: pill
    property var labels: []
    property int currentIndex: 0
    signal selected(int index)
    implicitHeight: 44
    radius: height / 2
    color: Qt.rgba(0.5, 0.5, 0.5, 0.15)

    Rectangle {
        width: (pill.width - 8) / Math.max(1, pill.labels.length)
        height: pill.height - 8
        y: 4
        // The segments run right to left in a mirrored layout; so does the highlight.
        x: pill.LayoutMirroring.enabled ? pill.width - 4 - width * (pill.currentIndex + 1) : 4 + width * pill.currentIndex
        radius: height / 2
        color: Material.accentColor
        Behavior on x { NumberAnimation { duration: 180 } }
    }
    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 0
        Repeater {
            model: pill.labels
            delegate: TabButton {
                required property string modelData
                required property int index
                objectName: pill.objectName + "-" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The selection follows currentIndex; a click only reports it.
                checkable: false
                autoExclusive: false
                checked: index === pill.currentIndex
                padding: 0
                font.capitalization: Font.MixedCase
                Accessible.name: modelData
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: pill.selected(index)
                contentItem: Label {
                    text: parent.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.weight: Font.DemiBold
                    color: parent.index === pill.currentIndex ? "white" : Material.foreground
                }
                background: null
            }
        }
    }
}
