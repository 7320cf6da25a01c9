import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Adds a bypass domain, or edits `replace`. A domain with spaces, "/" or ":"
// cannot be saved.
AppDialog {
    id: dialog
    objectName: "domain-dialog"
    property PoliciesViewModel model
    property string replace
    readonly property bool acceptable: model ? model.domainAcceptable(field.text) : false
    width: Math.min(420, parent ? parent.width - 32 : 420)
    title: replace.length > 0 ? L10n.tr.rtEditDomain : L10n.tr.rtDirectDomain

    function openFor(domain) {
        replace = domain
        field.text = domain
        open()
    }
    function save() {
        if (model.saveDomain(replace, field.text))
            close()
    }

    onOpened: field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 8
        AppTextField {
            id: field
            objectName: "domain-dialog-input"
            error: text.length > 0 && !dialog.acceptable
            Layout.fillWidth: true
            placeholderText: "example.com"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            Accessible.name: dialog.title
            onAccepted: dialog.save()
        }
        // What a text that is no domain lacks, in the error colour; the note
        // below says what a saved domain does and keeps its own colour.
        Label {
            objectName: "domain-dialog-error"
            visible: field.error
            Layout.fillWidth: true
            text: L10n.tr.rtDomainInvalid
            font.pixelSize: 12
            color: AppTheme.error
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "domain-dialog-note"
            Layout.fillWidth: true
            text: L10n.tr.rtDirectDomainHint
            font.pixelSize: 12
            color: AppTheme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
    footer: DialogButtonRow {
        AppButton {
            objectName: "domain-dialog-cancel"
            flat: true
            font.capitalization: Font.MixedCase
            text: L10n.tr.cancel
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.close()
        }
        AppButton {
            objectName: "domain-dialog-save"
            text: L10n.tr.save
            highlighted: true
            font.capitalization: Font.MixedCase
            enabled: dialog.acceptable
            // Saving goes through save(), which keeps the dialog open on a refusal.
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: dialog.save()
        }
    }
}
