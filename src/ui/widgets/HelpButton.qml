import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A small question mark beside a setting's title; it opens a sheet that says
// what the setting does and when to turn it on.
ToolButton {
    id: button
    property string title
    property string body
    property string when
    property real size: 18
    implicitWidth: 26
    implicitHeight: 26
    padding: 0
    contentItem: Icon { name: "help_outline"; size: button.size; color: AppTheme.onSurfaceVariant }
    ToolTip.visible: hovered
    ToolTip.text: title
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (enabled) clicked()
    onClicked: sheet.open()

    HelpSheet {
        id: sheet
        objectName: button.objectName + "-sheet"
        title: button.title
        body: button.body
        when: button.when
    }
}
