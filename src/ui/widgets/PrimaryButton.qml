import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A full-width filled button in the primary colour; while loading it shows
// a small ring and is inert. `iconName` puts an icon before the label.
AppButton {
    id: button
    property bool loading: false
    property string iconName: ""
    implicitHeight: 54
    enabled: !loading
    background: Rectangle {
        implicitHeight: 48
        radius: AppTheme.controlRadius
        // A disabled button keeps a readable label on a neutral fill rather
        // than fading the green under it.
        color: !button.enabled && !button.loading ? AppTheme.disabledContainer
             : button.down ? AppTheme.primaryPressed : AppTheme.primary
        border.width: button.visualFocus ? 2 : 0
        border.color: AppTheme.onSurface
    }
    contentItem: Item {
        implicitHeight: 24
        Row {
            anchors.centerIn: parent
            visible: !button.loading
            spacing: 6
            Icon {
                visible: button.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 20
                color: label.color
            }
            Label {
                id: label
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.enabled ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
                font.weight: Font.DemiBold
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            Accessible.ignored: true
            visible: button.loading
            running: button.loading
            width: 24; height: 24
            Material.accent: AppTheme.onPrimary
        }
    }
}
