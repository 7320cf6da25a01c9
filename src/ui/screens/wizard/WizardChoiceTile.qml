import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One answer of a wizard question: a radio mark, the label and an optional
// hint; marked while it is the current answer.
AbstractButton {
    id: tile
    property string label
    property string hint
    property bool chosen: false
    implicitHeight: row.implicitHeight + 28
    checkable: false
    checked: chosen
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.description: hint
    Accessible.checkable: true
    Accessible.checked: chosen
    Accessible.onPressAction: if (enabled) clicked()
    Accessible.onToggleAction: if (enabled) clicked()
    background: GroupCard {
        color: tile.chosen ? AppTheme.alpha(AppTheme.primary, 0.08) : AppTheme.card
        border.width: tile.chosen ? 1.6 : AppTheme.borderWidth
        border.color: tile.chosen ? AppTheme.primary : AppTheme.outlineVariant
    }
    contentItem: RowLayout {
        id: row
        spacing: 14
        Rectangle {
            Layout.leftMargin: 16
            implicitWidth: 20; implicitHeight: 20; radius: 10
            color: AppTheme.card
            border.width: 2
            border.color: tile.chosen ? AppTheme.primary : AppTheme.outline
            Rectangle { anchors.centerIn: parent; visible: tile.chosen; width: 10; height: 10; radius: 5; color: AppTheme.primary }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 16
            spacing: 2
            Label { textFormat: Text.PlainText; text: tile.label; font.weight: Font.DemiBold; wrapMode: Text.Wrap; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
            Label { textFormat: Text.PlainText; visible: tile.hint.length > 0; text: tile.hint; color: AppTheme.onSurfaceVariant; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
        }
    }
}
