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
            model: sheet.model ? sheet.model.presets : null
            delegate: RadioDelegate {
                required property int index
                required property string upstream
                required property string label
                required property string glyph
                objectName: "dns-preset-" + index
                Layout.fillWidth: true
                checkable: false
                checked: upstream === sheet.openedWith
                text: label
                Accessible.name: label
                Accessible.onPressAction: clicked()
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: glyph; size: 20; color: AppTheme.onSurfaceVariant }
                    Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: label; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignLeft }
                }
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
