import QtQuick
import QtQuick.Controls
import Tarvex

// A switch that screen readers can toggle like a click. Bind `checked` and
// act in onToggled; the accessibility actions do what a click does. On, the
// track is the primary colour at 30 % under a primary knob; off, an outline
// and a knob in the muted text colour.
Switch {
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

    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: control.text.length > 0
           ? (control.mirrored ? control.leftPadding : control.width - width - control.rightPadding)
           : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : 0.4
        color: control.checked ? AppTheme.switchTrackSelected : AppTheme.clear
        border.width: control.checked ? 0 : AppTheme.borderWidth
        border.color: AppTheme.onSurfaceVariant
        Rectangle {
            width: control.checked ? 18 : 14
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked !== control.mirrored ? parent.width - width - (parent.height - height) / 2
                                                    : (parent.height - height) / 2
            color: control.checked ? AppTheme.primary : AppTheme.onSurfaceVariant
        }
    }
}
