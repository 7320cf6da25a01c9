import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The application's name and version, and the libraries and fonts it
// carries with their licences.
Page {
    id: page
    objectName: "licencesScreen"
    signal back()
    background: Rectangle { color: AppTheme.windowBackground }

    SettingsViewModel { id: vm }

    header: BackTitleBar {
        objectName: "licences"
        title: L10n.tr.licenses
        onBack: page.back()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 4
        spacing: 8
        Label { text: "Tarvex"; font.pixelSize: 18; font.weight: Font.DemiBold }
        Label { textFormat: Text.PlainText; objectName: "licences-version"; text: vm.version; color: AppTheme.onSurfaceVariant }
        ListView {
            objectName: "licences-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            model: vm.licences
            spacing: 6
            delegate: GroupCard {
                required property string value
                required property string label
                horizontalPadding: 12
                verticalPadding: 10
                width: ListView.view.width
                ColumnLayout {
                    id: entry
                    Layout.fillWidth: true
                    spacing: 2
                    Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: value; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignLeft }
                    Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: label; font.pixelSize: 12; color: AppTheme.onSurfaceVariant; horizontalAlignment: Text.AlignLeft }
                }
            }
        }
    }
}
