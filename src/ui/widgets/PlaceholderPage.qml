import QtQuick
import QtQuick.Controls
import Tarvex

// Stands in for a screen that is not built yet. Opened on top of the window
// it has a back button.
Page {
    id: page
    property bool canGoBack: false
    signal back()

    background: Rectangle { color: AppTheme.windowBackground }

    AppIconButton {
        objectName: "placeholder-back"
        visible: page.canGoBack
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 8
        iconName: "arrow_back"
        tip: L10n.tr.wizardBack
        onClicked: page.back()
    }
    Label {
        anchors.centerIn: parent
        text: page.title
        font.pixelSize: 22
        color: AppTheme.onSurface
    }
}
