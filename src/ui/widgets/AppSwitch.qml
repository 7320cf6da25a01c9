import QtQuick
import QtQuick.Controls
import Tarvex

// A switch that screen readers can toggle like a click. Bind `checked` and
// act in onToggled; the shared accessibility action calls both.
Switch {
    Accessible.name: text
    Accessible.onToggleAction: { toggle(); toggled() }
    Accessible.onPressAction: { toggle(); toggled() }
}
