import QtQuick
import QtQuick.Controls
import Tarvex

// A button that screen readers can press like a click.
Button {
    Accessible.name: text
    Accessible.onPressAction: clicked()
}
