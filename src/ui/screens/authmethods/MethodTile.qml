import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One login method: icon, title, optional subtitle and one button, "Delete"
// when linked, "Link" otherwise (none when `manageable` is false). The button
// is named `<objectName>-action`.
RowLayout {
    id: tile
    property string iconName
    property string title
    property string subtitle
    property bool linked: false
    property bool busy: false
    property bool manageable: true
    signal link()
    signal remove()
    spacing: 12

    Icon { name: tile.iconName; size: 24; color: AppTheme.onSurfaceVariant }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        // Aligned to the start also when the text is Latin in a right-to-left layout.
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: tile.title
            color: AppTheme.onSurface
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: tile.subtitle.length > 0
            horizontalAlignment: Text.AlignLeft
            text: tile.subtitle
            color: AppTheme.onSurfaceVariant
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
    Icon { visible: !tile.manageable && tile.linked; name: "check_circle"; size: 22; color: AppTheme.primary }
    AppButton {
        objectName: tile.objectName + "-action"
        visible: tile.manageable
        enabled: !tile.busy
        flat: tile.linked
        highlighted: !tile.linked
        text: tile.linked ? L10n.tr.amDelete : L10n.tr.amLink
        Material.foreground: tile.linked ? AppTheme.error : AppTheme.onPrimary
        onClicked: tile.linked ? tile.remove() : tile.link()
    }
}
