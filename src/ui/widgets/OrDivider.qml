import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A horizontal rule with a label in its middle.
RowLayout {
    property string label
    spacing: 10
    Rectangle { Layout.fillWidth: true; height: AppTheme.borderWidth; color: AppTheme.outlineVariant }
    Label { textFormat: Text.PlainText; text: parent.label; color: AppTheme.onSurfaceVariant; font.pixelSize: 12 }
    Rectangle { Layout.fillWidth: true; height: AppTheme.borderWidth; color: AppTheme.outlineVariant }
}
