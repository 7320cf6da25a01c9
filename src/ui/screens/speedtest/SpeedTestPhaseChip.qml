import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One phase of a run: idle, under way (a small spinner) or done (a check mark).
Rectangle {
    id: chip
    property string text
    property int state: SpeedTestChip.Idle
    readonly property color ink: state === SpeedTestChip.Done ? AppTheme.onPrimaryContainer
                               : state === SpeedTestChip.Active ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    radius: AppTheme.controlRadius
    color: state === SpeedTestChip.Done ? AppTheme.primaryContainer
         : state === SpeedTestChip.Active ? AppTheme.primary : AppTheme.surfaceContainerHighest
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon { visible: chip.state === SpeedTestChip.Done; name: "check"; size: 16; color: chip.ink }
        BusyIndicator {
            visible: chip.state === SpeedTestChip.Active
            running: visible
            Accessible.ignored: true
            implicitWidth: 16; implicitHeight: 16
            padding: 0
            Material.accent: chip.ink
        }
        Label { text: chip.text; color: chip.ink; font.pixelSize: 13; font.weight: Font.DemiBold }
    }
}
