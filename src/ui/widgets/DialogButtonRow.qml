import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// The buttons of a dialog (its footer), in the platform's order for their
// roles, so that every dialog stands them the same way: each button says
// what it is (`DialogButtonBox.buttonRole`: AcceptRole for the answer that
// goes ahead, RejectRole for the one that backs out) and the row places it
// (on Windows the affirmative first). The dialog does not close by a role:
// each button runs its own action, so an answer can be refused and the
// dialog stays open.
Control {
    id: row
    default property alias buttons: box.contentData
    padding: 0
    // One inset and one case for every dialog: the buttons stand as far in
    // as the dialog's text (24) and read as written, never upper-cased.
    contentItem: DialogButtonBox {
        id: box
        objectName: row.objectName.length > 0 ? row.objectName + "-box" : ""
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 16
        topPadding: 8
        font.capitalization: Font.MixedCase
    }
}
