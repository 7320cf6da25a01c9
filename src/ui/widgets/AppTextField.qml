import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// The underlined text field of forms and dialogs. While `error` is set the
// underline takes the error colour, focused or not, so it agrees with the
// red text under the field instead of staying the accent colour.
TextField {
    id: control
    property bool error: false
    Material.accent: error ? AppTheme.error : AppTheme.primary
    background: Rectangle {
        y: control.height - height - control.bottomPadding + 8
        implicitWidth: 120
        height: control.activeFocus || (enabled && control.hovered) || control.error ? 2 : 1
        color: control.error ? AppTheme.error
            : control.activeFocus ? control.Material.accentColor
            : ((enabled && control.hovered) ? control.Material.primaryTextColor : control.Material.hintTextColor)
    }
}
