import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The app bar of a screen opened on top of the window: a back button, the
// title and, at the trailing end, the screen's own actions (its children).
// The back button is named `<objectName>-back`, the title `<objectName>-title`.
// A screen that is closed rather than left (the setup wizard) gives the
// button its own icon, tip and name.
ToolBar {
    id: bar
    property string title
    property string backIcon: "arrow_back"
    property string backTip: L10n.tr.wizardBack
    property string backName: objectName + "-back"
    default property alias actions: trailing.data
    signal back()
    Material.background: AppTheme.windowBackground
    Material.elevation: 0
    leftPadding: 4
    rightPadding: 4
    RowLayout {
        anchors.fill: parent
        spacing: 4
        AppIconButton {
            objectName: bar.backName
            iconName: bar.backIcon
            // The arrow points back in either reading direction.
            LayoutMirroring.enabled: false
            rotation: L10n.rightToLeft ? 180 : 0
            tip: bar.backTip
            onClicked: bar.back()
        }
        Label {
            textFormat: Text.PlainText
            objectName: bar.objectName + "-title"
            Layout.fillWidth: true
            text: bar.title
            font.pixelSize: AppTheme.titleFontSize
            font.weight: Font.Medium
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: AppTheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        RowLayout {
            id: trailing
            spacing: 0
            visible: children.length > 0
        }
    }
}
