import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A card that groups rows (its children) inside one outline. The rows sit
// inside the border, so their own fills never paint over it.
Rectangle {
    id: card
    default property alias rows: column.data
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * inset
    readonly property real inset: Math.ceil(border.width)
    radius: AppTheme.cardRadius
    color: AppTheme.card
    border.width: AppTheme.borderWidth
    border.color: AppTheme.outlineVariant
    ColumnLayout {
        id: column
        x: card.inset
        y: card.inset
        width: card.width - 2 * card.inset
        spacing: 0
    }
}
