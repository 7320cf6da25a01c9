import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One row of a settings card: an icon, the title (with its help button when
// help texts are given), a subtitle, and what sits at the end: a switch, a
// value with a chevron, or a chevron alone. Without a switch and with
// `tappable` the whole row is a button; a row with a switch is operated
// through the switch, which always shows `switchOn` as given: a tap reports
// the wish through `switched` and the switch follows its owner.
// Parts are named `<objectName>-title`, `-subtitle`, `-value` and `-switch`.
AbstractButton {
    id: tile
    property string iconName
    property string title
    property string helpBody
    property string helpWhen
    property string subtitle
    property string value
    property bool chevron: false
    property bool hasSwitch: false
    property bool switchOn: false
    property bool switchEnabled: true
    property bool tappable: chevron
    property alias trailing: extra.data
    signal switched(bool on)

    Layout.fillWidth: true
    padding: 14
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title + (value.length > 0 ? ", " + value : "")
    Accessible.description: subtitle
    Accessible.onPressAction: if (tappable) clicked()

    // The highlight follows the card's corners, so the first and last rows
    // never paint over the card's outline.
    background: Rectangle {
        color: tile.tappable && (tile.hovered || tile.down) ? AppTheme.selectedBackground : AppTheme.card
        radius: AppTheme.cardRadius
    }
    contentItem: RowLayout {
        spacing: 14
        Icon { name: tile.iconName; size: 22; color: AppTheme.onSurfaceVariant }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            HelpfulTitle {
                objectName: tile.objectName + "-title"
                visible: tile.helpBody.length > 0
                Layout.fillWidth: true
                title: tile.title
                body: tile.helpBody
                when: tile.helpWhen
            }
            Label {
                textFormat: Text.PlainText
                visible: tile.helpBody.length === 0
                Layout.fillWidth: true
                text: tile.title
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Label {
                textFormat: Text.PlainText
                objectName: tile.objectName + "-subtitle"
                visible: tile.subtitle.length > 0
                Layout.fillWidth: true
                text: tile.subtitle
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        RowLayout { id: extra; spacing: 0 }
        Label {
            textFormat: Text.PlainText
            objectName: tile.objectName + "-value"
            visible: tile.value.length > 0
            text: tile.value
            color: AppTheme.onSurfaceVariant
        }
        Icon {
            visible: tile.chevron
            name: L10n.rightToLeft ? "chevron_left" : "chevron_right"
            size: 20
            color: AppTheme.onSurfaceVariant
        }
        AppSwitch {
            objectName: tile.objectName + "-switch"
            visible: tile.hasSwitch
            checked: tile.switchOn
            enabled: tile.switchEnabled
            // Only the track shows; the row's title names it.
            Accessible.name: tile.title
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => tile.switchOn)
                tile.switched(wanted)
            }
        }
    }
}
