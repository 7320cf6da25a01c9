import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A password field, hidden unless shown, with its error under it. Its label
// "Password" is a fixed English text, the same in every interface language.
ColumnLayout {
    id: field
    property alias text: input.text
    property string errorText
    property bool shown: false
    signal accepted()
    spacing: 2

    Label { text: "Password"; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; Accessible.ignored: true }
    RowLayout {
        Layout.fillWidth: true
        ThemedTextField {
            id: input
            objectName: field.objectName + "-input"
            Layout.fillWidth: true
            echoMode: field.shown ? TextInput.Normal : TextInput.Password
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
            Accessible.name: "Password"
            Accessible.description: field.errorText
            error: field.errorText.length > 0
            onAccepted: field.accepted()
        }
        AppIconButton {
            objectName: field.objectName + "-toggle"
            iconName: field.shown ? "visibility_off" : "visibility"
            tip: field.shown ? L10n.tr.hidePassword : L10n.tr.showPassword
            onClicked: field.shown = !field.shown
        }
    }
    Label {
        textFormat: Text.PlainText
        visible: field.errorText.length > 0
        text: field.errorText
        color: AppTheme.error
        font.pixelSize: 12
    }
}
