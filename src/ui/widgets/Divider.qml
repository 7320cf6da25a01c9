import QtQuick
import QtQuick.Layouts
import Tarvex

// The hairline between two rows of a card.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: AppTheme.outlineVariant
}
