import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// The window's one dialog frame: over the whole window, centred, modal over
// the scrim, on the theme's card. The card is drawn here and not left to the
// style's elevated background, which some renderers leave out, so that the
// text never stands over the page beneath.
Dialog {
    id: dialog
    property int preferredWidth: 420
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(preferredWidth, parent ? parent.width - 32 : preferredWidth)
    modal: true
    Overlay.modal: DialogScrim {}
    Material.background: AppTheme.card
    background: Rectangle { color: AppTheme.card; radius: AppTheme.cardRadius }
}
