import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A card of the subscription screen; its children are laid out in a column.
GroupCard {
    padding: 16
    spacing: 10
}
