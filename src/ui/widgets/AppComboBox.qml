import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A drop-down that screen readers can open and choose from: a press opens
// its list, and every entry is named by its text and chosen by a press, as
// by a click. The entries are "<objectName>-item-<index>". Give the control
// itself an accessible name (its label).
ComboBox {
    id: control
    Accessible.onPressAction: if (enabled) popup.open()
    // The list on the theme's card with an edge: the style's shadow, which
    // some renderers leave out, would leave it edgeless on a dark window.
    popup.background: Rectangle {
        color: AppTheme.card
        radius: AppTheme.controlRadius
        border.width: AppTheme.borderWidth
        border.color: AppTheme.outline
    }
    delegate: MenuItem {
        objectName: control.objectName + "-item-" + index
        width: ListView.view.width
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole]) : modelData
        // The chosen entry is bold in the text colour: the accent on the
        // highlight's grey does not read.
        Material.foreground: AppTheme.onSurface
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        Accessible.name: text
        Accessible.onPressAction: clicked()
    }
}
