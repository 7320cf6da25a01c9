import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// Segments side by side in equal widths; the selected one on the primary
// colour at 12 % with primary text, the others in the muted text colour.
// Each segment is a tab button so that screen readers announce a page tab
// (Qt 6.4 takes the role of a control from its type, not from Accessible.role).
Rectangle {
    id: pill
    property var labels: []
    property int currentIndex: 0
    signal selected(int index)
    implicitHeight: 44
    radius: AppTheme.controlRadius
    color: AppTheme.fieldFill
    border.width: AppTheme.borderWidth
    border.color: AppTheme.outlineVariant

    Rectangle {
        width: (pill.width - 8) / Math.max(1, pill.labels.length)
        height: pill.height - 8
        y: 4
        x: pill.mirrored(4 + width * pill.currentIndex)
        radius: AppTheme.controlRadius - 4
        color: AppTheme.selectedBackground
        border.width: AppTheme.borderWidth
        border.color: AppTheme.alpha(AppTheme.primary, 0.5)
        Behavior on x { NumberAnimation { duration: 180 } }
    }
    // The highlight follows the segment also when right to left mirrors the row.
    function mirrored(x) {
        return LayoutMirroring.enabled ? pill.width - x - (pill.width - 8) / Math.max(1, pill.labels.length) : x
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
                // Equal widths whatever the texts, under the highlight.
                Layout.fillWidth: true
                Layout.preferredWidth: 1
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
                    textFormat: Text.PlainText
                    text: parent.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.weight: Font.DemiBold
                    color: parent.checked ? AppTheme.primary : AppTheme.onSurfaceVariant
                }
                background: null
            }
        }
    }
}
