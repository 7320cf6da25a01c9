import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A button that screen readers can press like a click; a disabled one
// ignores the press as it ignores a click. Its corners follow the theme.
// It lies flat on its card, as the theme's surfaces do: the style's raised
// button draws its fill through a shadow layer that some renderers leave
// out, which left a highlighted button's white text on the white dialog.
// Its label reads as written: the style sets flat buttons in capitals.
Button {
    id: button
    Material.elevation: 0
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Binding {
        target: button.background
        property: "radius"
        value: AppTheme.controlRadius
        when: button.background && button.background.hasOwnProperty("radius")
    }
}
