import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A strip over the other tabs while the tunnel is connecting, disconnecting
// or failed; a tap leads back to the servers tab. What it says and offers
// comes from its view-model, which the main window holds.
Rectangle {
    id: bar
    objectName: "connectionStatusBar"
    required property StatusStripViewModel vm
    signal tapped()
    readonly property bool shown: vm.shown
    readonly property bool failed: vm.tone === Tone.Bad
    readonly property color textColor: failed ? AppTheme.onError : AppTheme.onSurface

    visible: shown
    implicitHeight: shown ? 44 : 0
    color: failed ? AppTheme.error : AppTheme.alpha(AppTheme.tones[vm.tone], 0.12)
    Behavior on color { ColorAnimation { duration: 200 } }

    // The whole strip is one button for screen readers, named by its label.
    MouseArea {
        objectName: "statusBar-tap"
        anchors.fill: parent
        onClicked: bar.tapped()
        Accessible.role: Accessible.Button
        Accessible.name: vm.text
        Accessible.onPressAction: if (enabled) bar.tapped()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 10
        Rectangle {
            implicitWidth: 8; implicitHeight: 8; radius: 4
            // On the error fill a dot of the error colour would be a mere
            // ring: it takes the strip's ink.
            color: bar.failed ? bar.textColor : AppTheme.tones[vm.tone]
        }
        Label {
            textFormat: Text.PlainText
            objectName: "statusBar-label"
            Layout.fillWidth: true
            text: vm.text
            color: bar.textColor
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppButton {
            objectName: "statusBar-action"
            visible: vm.action !== StatusStripViewModel.NoAction
            flat: true
            text: vm.actionText
            Material.foreground: bar.textColor
            onClicked: vm.act()
        }
    }
}
