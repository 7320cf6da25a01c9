import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One phase of a run: idle, under way (a small spinner) or done (a check mark).
Rectangle {
    id: chip
    property string text
    property int phaseState: SpeedTestChip.Idle
    readonly property color ink: phaseState === SpeedTestChip.Done ? AppTheme.onPrimaryContainer
                               : phaseState === SpeedTestChip.Active ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    radius: AppTheme.controlRadius
    color: phaseState === SpeedTestChip.Done ? AppTheme.primaryContainer
         : phaseState === SpeedTestChip.Active ? AppTheme.primary : AppTheme.windowBackground
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon { visible: chip.phaseState === SpeedTestChip.Done; name: "check"; size: 16; color: chip.ink }
        BusyIndicator {
            visible: chip.phaseState === SpeedTestChip.Active
            running: visible
            Accessible.ignored: true
            implicitWidth: 16; implicitHeight: 16
            padding: 0
            Material.accent: chip.ink
        }
        Label { textFormat: Text.PlainText; text: chip.text; color: chip.ink; font.pixelSize: 13; font.weight: Font.DemiBold }
    }
}
