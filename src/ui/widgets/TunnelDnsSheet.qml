import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The DNS picker: the four presets and a custom address. `model` is a
// NetworkSettingsViewModel; the routes tab and the settings tab share this.
BottomSheet {
    id: sheet
    objectName: "dns-sheet"
    property NetworkSettingsViewModel model
    // The upstream in use when the sheet opened; its row is marked.
    property string openedWith
    property bool customRefused: false
    parent: Overlay.overlay
    interactive: opened
    dragMargin: 0

    onAboutToShow: {
        openedWith = model ? model.dnsUpstream : ""
        custom.text = ""
        customRefused = false
    }

    // The keyboard starts on the preset in effect, else on the first one.
    onOpened: {
        for (let i = 0; i < presetRows.count; ++i) {
            const row = presetRows.itemAt(i)
            if (row && row.marked) {
                focusOn(row)
                return
            }
        }
        focusOn(presetRows.itemAt(0))
    }

    function submitCustom() {
        if (sheet.model.submitCustomDns(custom.text))
            sheet.close()
        else
            sheet.customRefused = true
    }

    ColumnLayout {
        id: dnsColumn
        Layout.fillWidth: true
        spacing: 4
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: AppTheme.outlineVariant
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: L10n.tr.dns
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Repeater {
            id: presetRows
            model: sheet.model ? sheet.model.presets : null
            delegate: SheetChoiceRow {
                required property int index
                required property string upstream
                required property string label
                required property string glyph
                objectName: "dns-preset-" + index
                marked: upstream === sheet.openedWith
                text: label
                iconName: glyph
                onClicked: {
                    sheet.model.chooseDns(upstream)
                    sheet.close()
                }
            }
        }
        Divider {}
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12
            Icon { name: "edit"; size: 20; color: AppTheme.onSurfaceVariant }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                AppTextField {
                    id: custom
                    objectName: "dns-custom-input"
                    error: sheet.customRefused
                    Layout.fillWidth: true
                    placeholderText: L10n.tr.dnsCustom
                    inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoPredictiveText
                    Accessible.name: L10n.tr.dnsCustom
                    Accessible.description: L10n.tr.dnsCustomHint
                    onTextEdited: sheet.customRefused = false
                    onAccepted: sheet.submitCustom()
                }
                Label {
                    objectName: "dns-custom-hint"
                    Layout.fillWidth: true
                    text: L10n.tr.dnsCustomHint
                    font.pixelSize: 12
                    color: sheet.customRefused ? AppTheme.error : AppTheme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            AppIconButton {
                objectName: "dns-custom-apply"
                iconName: "check"
                tip: L10n.tr.save
                onClicked: sheet.submitCustom()
            }
        }
    }
}
