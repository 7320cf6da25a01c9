import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A modal sheet that slides up from the bottom edge; in a wide window it is
// the theme's sheet width, centred, so its rows stay together. Its content
// (the children of a sheet) lies in a column that scrolls once it is taller
// than the window allows, so the last row is never cut by the window's edge.
Drawer {
    id: sheet
    default property alias sheetContent: sheetColumn.data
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
