import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The app bar of a screen opened on top of the window: a back button and
// the title. The back button is named `<objectName>-back`.
ToolBar {
    id: bar
    property string title
    signal back()
    Material.background: AppTheme.windowBackground
    Material.elevation: 0
    RowLayout {
        anchors.fill: parent
        spacing: 4
        AppIconButton {
            objectName: bar.objectName + "-back"
            iconName: "arrow_back"
            // The arrow points back in either reading direction.
            LayoutMirroring.enabled: false
            rotation: L10n.rightToLeft ? 180 : 0
            tip: L10n.tr.wizardBack
            onClicked: bar.back()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            font.pixelSize: 20
            font.weight: Font.Medium
            elide: Text.ElideRight
            color: AppTheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
