import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A card of the subscription screen; its children are laid out in a column.
Rectangle {
    default property alias content: body.data
    color: AppTheme.card
    radius: AppTheme.cardRadius
    border.width: AppTheme.borderWidth
    border.color: AppTheme.outlineVariant
    implicitHeight: body.implicitHeight + 32

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
    }
}
