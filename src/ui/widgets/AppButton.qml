import QtQuick
import QtQuick.Controls
import Tarvex

// A button that screen readers can press like a click; a disabled one
// ignores the press as it ignores a click.
Button {
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
}
