import QtQuick
import Tarvex

// The dim behind a modal dialog, from the theme: `Overlay.modal: DialogScrim {}`.
// The stock dark style dims with a light grey that washes a dark window out.
Rectangle {
    color: AppTheme.dark ? AppTheme.alpha(AppTheme.shadow, 0.6) : AppTheme.alpha(AppTheme.onSurface, 0.6)
}
