import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// The small heading above a card of a settings-like list.
Label {
    Layout.fillWidth: true
    Layout.topMargin: 10
    font.pixelSize: 12
    font.weight: Font.DemiBold
    color: AppTheme.onSurfaceVariant
}
