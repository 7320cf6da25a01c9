import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// A card of the policies view: icon, title and subtitle, a verdict chip and
// the trailing controls given as children.
GroupCard {
    id: row
    property string icon
    property string title
    property string subtitle
    property int verdict: PoliciesViewModel.Direct
    default property alias trailing: trailingRow.data
    // The verdict's tone, from the view-model (the legend reads the same).
    property int tone: Tone.Muted
    leftPadding: 12
    rightPadding: 8
    verticalPadding: 10

    RowLayout {
        id: content
        Layout.fillWidth: true
        spacing: 10
        Icon { name: row.icon; size: 20; color: AppTheme.onSurfaceVariant }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // Set, so that they mirror: title and subtitle both stand beside
            // the icon whatever script the backend's text is in.
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.title
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                horizontalAlignment: Text.AlignLeft
                text: row.subtitle
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        // Verdict chip
        Rectangle {
            implicitWidth: chipRow.implicitWidth + 12
            implicitHeight: chipRow.implicitHeight + 6
            radius: 8
            color: AppTheme.alpha(AppTheme.tones[row.tone], 0.08)
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.tones[row.tone], 0.40)
            RowLayout {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Icon {
                    size: 12
                    color: AppTheme.toneTexts[row.tone]
                    name: row.verdict === PoliciesViewModel.Vpn ? "public"
                        : row.verdict === PoliciesViewModel.Block ? "block" : "north_east"
                }
                Label {
                    font.pixelSize: 11
                    color: AppTheme.toneTexts[row.tone]
                    text: row.verdict === PoliciesViewModel.Vpn ? L10n.tr.rtVerdictVpn
                        : row.verdict === PoliciesViewModel.Block ? L10n.tr.rtBlock : L10n.tr.rtDirect
                }
            }
        }
        RowLayout { id: trailingRow; spacing: 0 }
    }
}
