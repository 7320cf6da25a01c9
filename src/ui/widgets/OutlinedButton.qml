import QtQuick
import QtQuick.Controls
import Tarvex

// A button drawn as an outline without a fill; its label is shown as given
// (never upper-cased), in a monospace face when `monospace` is set.
AppButton {
    id: button
    property bool monospace: false
    flat: true
    contentItem: Label {
        textFormat: Text.PlainText
        text: button.text
        color: AppTheme.onSurface
        font.family: button.monospace ? AppTheme.monoFamily : AppTheme.fontFamily
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    Rectangle {
        x: button.leftInset
        y: button.topInset
        width: button.width - button.leftInset - button.rightInset
        height: button.height - button.topInset - button.bottomInset
        radius: AppTheme.controlRadius
        color: AppTheme.clear
        border.width: AppTheme.borderWidth
        border.color: AppTheme.outline
    }
}
