import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// The e-mail field of the sign-in forms, with its error under it. Its label
// "Email" is a fixed English text, the same in every interface language.
ColumnLayout {
    id: field
    property alias text: input.text
    property string errorText
    signal accepted()
    spacing: 2
    function forceActiveFocus() { input.forceActiveFocus() }

    Label { text: "Email"; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; Accessible.ignored: true }
    ThemedTextField {
        id: input
        objectName: field.objectName + "-input"
        Layout.fillWidth: true
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        Accessible.name: "Email"
        Accessible.description: field.errorText
        error: field.errorText.length > 0
        onAccepted: field.accepted()
    }
    Label {
        textFormat: Text.PlainText
        visible: field.errorText.length > 0
        text: field.errorText
        color: AppTheme.error
        font.pixelSize: 12
    }
}
