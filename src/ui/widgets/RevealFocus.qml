import QtQuick

// Keeps the control that has the keyboard's focus in view: declared in a
// Flickable (`scroller`), it scrolls so that a control inside `scrolled`
// (the Flickable's column) that Tab takes below or above the fold comes
// into view.
QtObject {
    id: revealer
    required property Flickable scroller
    required property Item scrolled
    readonly property Item focusItem: scroller ? scroller.Window.activeFocusItem : null
    onFocusItemChanged: reveal(focusItem)

    function reveal(item) {
        for (let i = item; i; i = i.parent) {
            if (i === scrolled) {
                const top = item.mapToItem(scrolled, 0, 0).y
                if (top < scroller.contentY)
                    scroller.contentY = top
                else if (top + item.height > scroller.contentY + scroller.height)
                    scroller.contentY = Math.min(top + item.height - scroller.height,
                                                  scroller.contentHeight - scroller.height)
                return
            }
        }
    }
}
