import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A filled button that opens a page of the web cabinet.
AppButton {
    id: button
    highlighted: true
    contentItem: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Icon { name: "open_in_new"; size: 18; color: AppTheme.onPrimary }
        Label {
            textFormat: Text.PlainText
            text: button.text
            color: AppTheme.onPrimary
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
    }
}
