import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The support request form: the kind of problem, the description, the log
// and anonymity choices, and the submit button; the title bar leads to the
// user's tickets.
Page {
    id: screen
    objectName: "supportScreen"
    signal back()

    SupportFormViewModel {
        id: vm
        // Bound, not copied: the text follows a language change while it shows.
        onSubmitted: (number) => {
            success.text = Qt.binding(() => number > 0 ? L10n.tr.supportSuccessBodyWithNumber(number) : L10n.tr.supportSuccessBody)
            success.open()
        }
    }

    background: Rectangle { color: AppTheme.windowBackground }

    header: BackTitleBar {
        objectName: "support"
        title: L10n.tr.supportFormTitle
        onBack: screen.back()
        AppIconButton { objectName: "support-my-tickets"; iconName: "forum"; tip: L10n.tr.myTickets; onClicked: Navigator.open(Navigator.SupportTickets) }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: form
            width: Math.min(parent.width - 32, AppTheme.contentWidth)
            x: (parent.width - width) / 2
            y: 16
            spacing: 12
            enabled: !vm.submitting

            Label { Layout.fillWidth: true; text: L10n.tr.supportFormDesc; wrapMode: Text.Wrap; color: AppTheme.onSurfaceVariant; horizontalAlignment: Text.AlignLeft }

            Label { text: L10n.tr.supportTypeLabel; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
            AppComboBox {
                objectName: "support-type"
                Layout.fillWidth: true
                model: [L10n.tr.supportTypeConnection, L10n.tr.supportTypeBilling, L10n.tr.supportTypeOther]
                currentIndex: vm.typeIndex
                onActivated: (index) => vm.typeIndex = index
                Accessible.name: L10n.tr.supportTypeLabel
            }

            Label { text: L10n.tr.supportDescriptionLabel; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(description.implicitHeight, 5 * 22 + 16), 10 * 22 + 16)
                FormTextArea {
                    id: description
                    objectName: "support-description"
                    placeholderText: L10n.tr.supportDescriptionHint
                    wrapMode: TextEdit.Wrap
                    Accessible.name: L10n.tr.supportDescriptionLabel
                    onTextChanged: if (length > vm.maxLength) remove(vm.maxLength, length)
                    background: Rectangle {
                        radius: AppTheme.controlRadius
                        color: AppTheme.fieldFill
                        border.width: description.activeFocus ? AppTheme.focusedBorderWidth : AppTheme.borderWidth
                        border.color: vm.descriptionError.length > 0 ? AppTheme.error : description.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    textFormat: Text.PlainText
                    objectName: "support-description-error"
                    Layout.fillWidth: true
                    text: vm.descriptionError
                    color: AppTheme.error
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                Label { textFormat: Text.PlainText; objectName: "support-counter"; text: description.length + " / " + vm.maxLength; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
            }

            CheckBox {
                objectName: "support-attach-logs"
                text: L10n.tr.supportAttachLogs
                checked: vm.attachLogs
                onToggled: vm.attachLogs = checked
                Accessible.name: text
                Accessible.description: L10n.tr.supportAttachLogsDescDesktop
                Accessible.onToggleAction: { toggle(); toggled() }
                Accessible.onPressAction: { toggle(); toggled() }
            }
            Label { Layout.fillWidth: true; Layout.leftMargin: 40; text: L10n.tr.supportAttachLogsDescDesktop; wrapMode: Text.Wrap; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; horizontalAlignment: Text.AlignLeft }
            CheckBox {
                objectName: "support-anonymous"
                text: L10n.tr.supportAnonymous
                checked: vm.anonymous
                onToggled: vm.anonymous = checked
                Accessible.name: text
                Accessible.description: L10n.tr.supportAnonymousDesc
                Accessible.onToggleAction: { toggle(); toggled() }
                Accessible.onPressAction: { toggle(); toggled() }
            }
            Label { Layout.fillWidth: true; Layout.leftMargin: 40; text: L10n.tr.supportAnonymousDesc; wrapMode: Text.Wrap; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; horizontalAlignment: Text.AlignLeft }
        }
    }

    // The send button stays below the form rather than at its end: a long
    // form (Persian, a narrow window) scrolls above it, and the button never
    // runs into the window's bottom edge.
    footer: Item {
        implicitHeight: submit.implicitHeight + 24
        Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: AppTheme.borderWidth; color: AppTheme.outlineVariant }
        PrimaryButton {
            id: submit
            objectName: "support-submit"
            width: Math.min(parent.width - 32, AppTheme.contentWidth)
            anchors.centerIn: parent
            text: vm.submitting ? L10n.tr.supportSubmitting : L10n.tr.supportSubmit
            loading: vm.submitting
            onClicked: vm.submit(description.text)
        }
    }

    AppDialog {
        id: success
        objectName: "support-success"
        property alias text: successText.text
        width: Math.min(parent.width - 48, 420)
        title: L10n.tr.supportSuccessTitle
        Label { id: successText; objectName: "support-success-text"; width: parent.width; wrapMode: Text.Wrap }
        footer: DialogButtonRow {
            AppButton { objectName: "support-success-close"; text: L10n.tr.close; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole; onClicked: success.close() }
        }
        onClosed: screen.back()
    }
}
