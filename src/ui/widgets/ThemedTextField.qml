import QtQuick
import QtQuick.Controls
import Tarvex

// A text field on the theme's field fill with 12-pixel corners: an
// outline border (a field's edge must show on the card and the window), 1.5 pixels of primary while it has focus.
// While `error` is set the outline takes the error colour, focused or not.
TextField {
    id: field
    property bool error: false
    leftPadding: 12
    rightPadding: 12
    topPadding: 12
    bottomPadding: 12
    color: AppTheme.onSurface
    placeholderTextColor: AppTheme.onSurfaceVariant
    selectionColor: AppTheme.alpha(AppTheme.primary, 0.4)
    selectedTextColor: AppTheme.onSurface
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 48
        radius: AppTheme.controlRadius
        color: AppTheme.fieldFill
        border.width: field.activeFocus || field.error ? AppTheme.focusedBorderWidth : AppTheme.borderWidth
        border.color: field.error ? AppTheme.error : field.activeFocus ? AppTheme.primary : AppTheme.outline
    }
}
