import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A question with two answers: a title, a text, "Cancel" and the confirming
// action. When the answer removes something (`destructive`) the confirming
// button is filled in the error colour. Either button closes the dialog
// and then answers (closing keeps a binding of `visible`, so a dialog shown
// by its state comes back with it); any other way of closing it (Escape, a
// press outside) is a cancel.
// Items: `<names>-body`, `<names>-cancel`, `<names>-confirm`, where `names`
// is the dialog's objectName unless set.
AppDialog {
    id: dialog
    property string names: objectName
    property string text
    property string confirmText
    property bool destructive: false
    signal confirmed()
    signal cancelled()

    property bool answered: false
    onAboutToShow: answered = false
    onClosed: if (!answered) cancelled()

    function answer(confirm) {
        answered = true
        close()
        if (confirm)
            confirmed()
        else
            cancelled()
    }

    // In a layout: a wrapped Label bound to availableWidth loops the
    // dialog's implicitHeight when the window resizes.
    ColumnLayout {
        width: dialog.availableWidth
        Label {
            textFormat: Text.PlainText
            objectName: dialog.names + "-body"
            Layout.fillWidth: true
            text: dialog.text
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
        }
    }
    // The answer's look never changes while the dialog lives: one row or
    // the other, so that the button row lays out only the buttons it shows.
    footer: Loader { sourceComponent: dialog.destructive ? dangerRow : plainRow }

    Component {
        id: plainRow
        DialogButtonRow {
            AppButton {
                objectName: dialog.names + "-cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                flat: true
                text: L10n.tr.cancel
                onClicked: dialog.answer(false)
            }
            AppButton {
                objectName: dialog.names + "-confirm"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                flat: true
                text: dialog.confirmText
                onClicked: dialog.answer(true)
            }
        }
    }
    Component {
        id: dangerRow
        DialogButtonRow {
            AppButton {
                objectName: dialog.names + "-cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                flat: true
                text: L10n.tr.cancel
                onClicked: dialog.answer(false)
            }
            DangerButton {
                objectName: dialog.names + "-confirm"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                text: dialog.confirmText
                onClicked: dialog.answer(true)
            }
        }
    }
}
