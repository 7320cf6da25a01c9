import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// One device or session as a card: its icon, its name with an optional
// pill beside it (`<objectName>-mark`, "This device"), an optional line cut
// with an ellipsis, a muted line of when it was last seen, and the button
// that removes it (`<objectName>-remove`).
GroupCard {
    id: tile
    property string iconName
    property string heading
    property string detailText
    property string metaText
    property string markText
    property string actionIcon
    property string actionTip
    signal actionClicked()

    leftPadding: 16
    rightPadding: 8
    verticalPadding: 12

    RowLayout {
        id: row
        Layout.fillWidth: true
        spacing: 14
        Icon { name: tile.iconName; size: 28; color: AppTheme.primary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                // The name's whole width, measured apart: an elided label's
                // own implicit width shrinks with its elision, which cut
                // names short with the row half empty.
                TextMetrics { id: nameWidth; font: title.font; text: title.text }
                Label {
                    id: title
                    textFormat: Text.PlainText
                    objectName: tile.objectName + "-title"
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(nameWidth.advanceWidth) + 2
                    Layout.minimumWidth: 0
                    text: tile.heading
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    color: AppTheme.onSurface
                }
                Rectangle {
                    objectName: tile.objectName + "-mark"
                    visible: tile.markText.length > 0
                    implicitWidth: markLabel.implicitWidth + 16
                    implicitHeight: markLabel.implicitHeight + 4
                    radius: height / 2
                    color: AppTheme.primaryContainer
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tile.markText
                    Label {
                        id: markLabel
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: tile.markText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: AppTheme.onPrimaryContainer
                        Accessible.ignored: true
                    }
                }
                Item { Layout.fillWidth: tile.markText.length > 0 }
            }
            Label {
                textFormat: Text.PlainText
                objectName: tile.objectName + "-detail"
                Layout.fillWidth: true
                visible: tile.detailText.length > 0
                text: tile.detailText
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
                color: AppTheme.onSurfaceVariant
            }
            Label {
                textFormat: Text.PlainText
                objectName: tile.objectName + "-meta"
                Layout.fillWidth: true
                text: tile.metaText
                font.pixelSize: 12
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: AppTheme.onSurfaceVariant
            }
        }
        AppIconButton {
            objectName: tile.objectName + "-remove"
            iconName: tile.actionIcon
            iconColor: AppTheme.error
            tip: tile.actionTip
            // Which row the button is about, for a screen reader.
            Accessible.name: tile.actionTip + ": " + tile.heading + (tile.markText.length > 0 ? " (" + tile.markText + ")" : "")
            onClicked: tile.actionClicked()
        }
    }
}
