import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A modal sheet that slides up from the bottom edge; in a wide window it is
// the theme's sheet width, centred, so its rows stay together. Its content
// (the children of a sheet) lies in a column that scrolls once it is taller
// than the window allows, so the last row is never cut by the window's edge.
// The sheet takes the keyboard's focus while open and gives it back, once
// closed, to what held it before (the tile that opened it).
Drawer {
    id: sheet
    default property alias sheetContent: sheetColumn.data
    // What held the focus before the sheet opened, and whether its focus was
    // drawn (reached by the keyboard): it gets the focus back the same way.
    // Followed while the focus is outside the sheet, since the sheet takes
    // it as it opens.
    property Item focusBefore: null
    property bool openedByKeyboard: false
    // From closing until the focus is handed back: the popup's own hand-back
    // is not a new focus to follow.
    property bool handingBack: false
    focus: true
    readonly property Item windowFocus: parent ? parent.Window.activeFocusItem : null
    onWindowFocusChanged: {
        if (!windowFocus || sheet.visible || handingBack || holds(windowFocus))
            return
        focusBefore = windowFocus
        openedByKeyboard = windowFocus.visualFocus === true
    }
    function holds(item) {
        for (let i = item; i; i = i.parent) {
            if (i === sheet.contentItem || i === sheet.contentItem.parent)
                return true
        }
        return false
    }
    // After the popup's own hand-back of the focus, which draws no focus.
    onAboutToHide: handingBack = true
    onAboutToShow: handingBack = false
    onClosed: Qt.callLater(() => {
        if (!sheet.visible && focusBefore && focusBefore.visible)
            focusOn(focusBefore)
        handingBack = false
    })
    // Focuses `item`, its focus drawn when the keyboard opened the sheet
    // (also when the popup's close already gave it the focus back undrawn).
    function focusOn(item) {
        if (!item)
            return
        const reason = openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason
        item.forceActiveFocus(reason)
        if (item.focusReason !== undefined)
            item.focusReason = reason
    }
    edge: Qt.BottomEdge
    width: parent ? Math.min(parent.width, AppTheme.sheetWidth) : 0
    x: parent ? (parent.width - width) / 2 : 0
    height: Math.min(implicitHeight, parent ? parent.height * 0.9 : implicitHeight)
    modal: true
    // A bottom drawer's dim is given the drawer's own width; in a wide
    // window the sheet is narrower than the window, so the scrim reaches out
    // of that box to cover the whole overlay behind the sheet.
    Overlay.modal: Item {
        id: dim
        DialogScrim {
            objectName: sheet.objectName.length > 0 ? sheet.objectName + "-scrim" : ""
            x: -dim.x
            y: -dim.y
            width: dim.parent ? dim.parent.width : dim.width
            height: dim.parent ? dim.parent.height : dim.height
        }
    }
    interactive: true
    // Each side named: the style's drawer sets its own per-edge paddings,
    // which a plain `padding` would not override.
    leftPadding: 20
    rightPadding: 20
    topPadding: 20
    bottomPadding: 20
    background: Rectangle {
        color: AppTheme.card
        radius: AppTheme.cardRadius
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
    }
    contentItem: Flickable {
        id: sheetFlick
        objectName: sheet.objectName.length > 0 ? sheet.objectName + "-scroll" : ""
        implicitWidth: sheetColumn.implicitWidth
        implicitHeight: sheetColumn.implicitHeight
        contentWidth: width
        contentHeight: sheetColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The popup's own Escape is a window shortcut, which a key sent to
        // the window without its being the focus window misses; an Escape
        // that no row took closes the sheet all the same.
        Keys.onEscapePressed: (event) => {
            if (sheet.closePolicy & Popup.CloseOnEscape) {
                sheet.close()
                event.accepted = true
            }
        }
        // In the sheet's side padding, beside the rows rather than over them.
        ScrollBar.vertical: ScrollBar {
            parent: sheetFlick.parent
            anchors.top: sheetFlick.top
            anchors.bottom: sheetFlick.bottom
            anchors.left: sheetFlick.right
        }
        ColumnLayout {
            id: sheetColumn
            width: sheetFlick.width
            spacing: 0
        }
    }
}
