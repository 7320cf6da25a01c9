import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A card: its children are laid out in one column inside one outline. The
// paddings are the content's distance from the card's outer edge (left and
// right mirror with the layout); by default the rows sit just inside the
// border, so their own fills never paint over it. A card of text sets a
// padding and the spacing between its lines. As a control's background it
// is the card's outline and fill alone.
Rectangle {
    id: card
    default property alias rows: column.data
    property alias spacing: column.spacing
    property real padding: inset
    property real horizontalPadding: padding
    property real verticalPadding: padding
    property real leftPadding: horizontalPadding
    property real rightPadding: horizontalPadding
    property real topPadding: verticalPadding
    property real bottomPadding: verticalPadding
    readonly property real inset: Math.ceil(border.width)
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    radius: AppTheme.cardRadius
    color: AppTheme.card
    border.width: AppTheme.borderWidth
    border.color: AppTheme.outlineVariant
    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: card.leftPadding
        anchors.rightMargin: card.rightPadding
        anchors.topMargin: card.topPadding
        spacing: 0
    }
}
