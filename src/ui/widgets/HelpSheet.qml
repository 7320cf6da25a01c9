import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The help sheet of one setting: what it does and when to enable it.
BottomSheet {
    id: sheet
    property string title
    property string body
    property string when
    parent: Overlay.overlay
    // Opened by its button only; once open it can be dragged away.
    interactive: opened
    dragMargin: 0

    ColumnLayout {
        id: helpColumn
        Layout.fillWidth: true
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: AppTheme.outlineVariant
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: sheet.title
            font.pixelSize: 22
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: sheet.body; wrapMode: Text.Wrap }
        Label {
            Layout.fillWidth: true
            text: L10n.tr.helpWhenToEnable
            color: AppTheme.primary
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: sheet.when; wrapMode: Text.Wrap }
        AppButton {
            objectName: sheet.objectName + "-close"
            Layout.alignment: Qt.AlignRight
            flat: true
            font.capitalization: Font.MixedCase
            text: L10n.tr.close
            onClicked: sheet.close()
        }
    }
}
