import QtQuick
import QtQuick.Controls
import Tarvex

// A button that screen readers can press like a click; a disabled one
// ignores the press as it ignores a click. Its corners follow the theme.
Button {
    id: button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Binding {
        target: button.background
        property: "radius"
        value: AppTheme.controlRadius
        when: button.background && button.background.hasOwnProperty("radius")
    }
}
