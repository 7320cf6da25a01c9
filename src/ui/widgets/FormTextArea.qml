import QtQuick
import QtQuick.Controls

// A text area of a form: Enter starts a new line, while Tab and Shift+Tab
// move on to the next or the previous control rather than typing a tab.
TextArea {
    id: area
    // Shift+Tab arrives as Backtab from some keyboards, as Tab with Shift from others.
    Keys.onTabPressed: (event) => area.moveFocus(!(event.modifiers & Qt.ShiftModifier), event)
    Keys.onBacktabPressed: (event) => area.moveFocus(false, event)

    function moveFocus(forward, event) {
        const next = nextItemInFocusChain(forward)
        if (next && next !== area)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        event.accepted = true
    }
}
