import QtQuick
import QtQuick.Controls
import Tarvex

// The confirming button of a dialog whose answer removes something: filled
// in the error colour, its text in that colour's own contrast, in both
// themes. The fill is drawn here: the style's tinted fill did not show,
// which left the white text on a white dialog.
AppButton {
    id: button
    contentItem: Label {
        textFormat: Text.PlainText
        text: button.text
        font.family: button.font.family
        font.pixelSize: button.font.pixelSize
        font.weight: button.font.weight
        font.capitalization: button.font.capitalization
        color: AppTheme.onError
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: AppTheme.controlRadius
        color: button.down ? Qt.darker(AppTheme.error, 1.15) : AppTheme.error
        opacity: button.enabled ? 1 : 0.5
    }
}
