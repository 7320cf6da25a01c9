import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One row of a single-choice sheet: the choice's label after its painted
// flag or its icon, the choice in effect marked. Tab and the arrow keys
// reach it, Space or Enter chooses it (`clicked`); a screen reader hears it
// as a radio button, checked while `marked`.
RadioDelegate {
    id: row
    property bool marked: false
    property string flag
    property string iconName
    Layout.fillWidth: true
    checkable: false
    checked: marked
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checked: marked
    Accessible.onPressAction: clicked()
    Accessible.onToggleAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onUpPressed: step(false)
    Keys.onDownPressed: step(true)

    // The arrows walk the sheet's focus chain as Tab and Shift+Tab do.
    function step(forward) {
        const next = nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    FocusRing {}
    contentItem: RowLayout {
        spacing: 12
        LocaleFlag { visible: row.flag.length > 0; code: row.flag; implicitWidth: 28; implicitHeight: 19.6 }
        Icon { visible: row.flag.length === 0 && row.iconName.length > 0; name: row.iconName; size: 20; color: AppTheme.onSurfaceVariant }
        Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.text; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignLeft }
    }
}
