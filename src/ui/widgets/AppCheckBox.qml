import QtQuick
import QtQuick.Controls
import Tarvex

// A check box that screen readers can toggle like a click. Bind `checked`
// and act in onToggled; the accessibility actions do what a click does.
CheckBox {
    id: control
    function activate() {
        if (!enabled)
            return
        toggle()
        toggled()
        clicked()
    }
    Accessible.name: text
    Accessible.onToggleAction: control.activate()
    Accessible.onPressAction: control.activate()
}
