import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A horizontal rule with a label in its middle.
RowLayout {
    property string label
    spacing: 10
    Rectangle { Layout.fillWidth: true; height: 1; opacity: 0.3; color: Material.foreground }
    Label { text: parent.label; opacity: 0.7; font.pixelSize: 12 }
    Rectangle { Layout.fillWidth: true; height: 1; opacity: 0.3; color: Material.foreground }
}
