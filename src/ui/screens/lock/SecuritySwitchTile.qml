import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A settings row: icon, title, subtitle and either a switch or a chevron
// with a trailing text. The switch always shows `on` as given: a tap
// reports the wish through `toggledTo` and the switch follows the owner.
ItemDelegate {
    id: tile
    property string iconName
    property string title
    property string subtitle
    property string trailingText
    property bool hasSwitch: true
    property bool on: false
    property bool switchEnabled: true
    signal toggledTo(bool value)

    Layout.fillWidth: true
    // A row with a switch is operated through the switch; a row without one is a button.
    hoverEnabled: !hasSwitch
    focusPolicy: hasSwitch ? Qt.NoFocus : Qt.StrongFocus
    Accessible.role: hasSwitch ? Accessible.Grouping : Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (enabled && !hasSwitch) clicked()
    // Only a chevron row reacts to a tap; the switch reacts on its own.
    down: hasSwitch ? false : undefined
    background: Rectangle {
        color: tile.hasSwitch || !tile.down ? AppTheme.card : AppTheme.selectedBackground
    }

    contentItem: RowLayout {
        spacing: 16
        Icon { name: tile.iconName; size: 24; color: AppTheme.onSurfaceVariant }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: tile.title; wrapMode: Text.Wrap; font.weight: Font.Medium }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: text.length > 0
                text: tile.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppTheme.onSurfaceVariant
            }
        }
        Label {
            textFormat: Text.PlainText
            visible: !tile.hasSwitch && tile.trailingText.length > 0
            text: tile.trailingText
            color: AppTheme.onSurfaceVariant
        }
        Icon {
            visible: !tile.hasSwitch
            name: L10n.rightToLeft ? "chevron_left" : "chevron_right"
            color: AppTheme.onSurfaceVariant
        }
        AppSwitch {
            id: toggle
            visible: tile.hasSwitch
            objectName: tile.objectName + "-switch"
            // Only the track shows; the row's title names it.
            Accessible.name: tile.title
            enabled: tile.switchEnabled
            checked: tile.on
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => tile.on)
                tile.toggledTo(wanted)
            }
        }
    }
}
