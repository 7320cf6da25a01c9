import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// A full-width filled button in the primary colour; while loading it shows
// a small ring and is inert.
AppButton {
    id: button
    property bool loading: false
    implicitHeight: 54
    enabled: !loading
    background: Rectangle {
        implicitHeight: 48
        radius: AppTheme.controlRadius
        color: button.down ? AppTheme.primaryPressed : AppTheme.primary
        opacity: button.enabled || button.loading ? 1 : 0.5
        border.width: button.visualFocus ? 2 : 0
        border.color: AppTheme.onSurface
    }
    contentItem: Item {
        implicitHeight: 24
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !button.loading
            text: button.text
            color: AppTheme.onPrimary
            font.weight: Font.DemiBold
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
