import QtQuick
import QtQuick.Controls
import Tarvex

// Covers the whole window while the app is locked: above the pages, the
// screens opened over them and every popup (dialogs, sheets, notices).
// What lies beneath is kept as it is, but hidden and disabled, so that
// neither the mouse, the keyboard, focus nor a screen reader reaches it;
// when the app unlocks it comes back as the user left it, focus included.
// Place it beside the window's overlay, above it.
FocusScope {
    id: layer
    objectName: "pinLockLayer"
    property bool locked: false
    // The window's content item and its popup overlay.
    property Item content
    property Item overlay
    property Item focusBefore: null

    visible: locked
    enabled: locked
    // No shortcut of the window works while locked (the Escape of a dialog
    // beneath would close it): every key comes here as a key press.
    Keys.onShortcutOverride: (event) => event.accepted = true

    function cover() {
        focusBefore = Window.activeFocusItem
        content.enabled = false
        content.visible = false
        overlay.enabled = false
        overlay.visible = false
        layer.forceActiveFocus()
    }
    function uncover() {
        content.enabled = true
        content.visible = true
        overlay.enabled = true
        overlay.visible = true
        if (focusBefore)
            focusBefore.forceActiveFocus()
        focusBefore = null
    }
    onLockedChanged: locked ? cover() : uncover()
    Component.onCompleted: if (locked) cover()

    // The toolkit shows its overlay again whenever a popup opens; a popup
    // opened while locked stays beneath, and focus stays here.
    // (The handlers look at `locked` themselves: an `enabled` binding would
    // follow it only after onLockedChanged has run.)
    Connections {
        target: layer.overlay
        function onVisibleChanged() { if (layer.locked && layer.overlay.visible) layer.overlay.visible = false }
    }
    Connections {
        target: layer.Window.window
        function onActiveFocusItemChanged() { if (layer.locked && !layer.activeFocus) layer.forceActiveFocus() }
    }

    Loader {
        id: screen
        anchors.fill: parent
        focus: true
        // A new screen, with a fresh state, at each showing; compiled only
        // when the app first locks.
        active: layer.locked
        source: "PinLockScreen.qml"
        onLoaded: item.focus = true
    }
}
