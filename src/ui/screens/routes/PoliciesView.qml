import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The routing policy: the engine's traffic categories and the user's
// bypass domains.
Item {
    id: view
    objectName: "routes-policies"

    PoliciesViewModel { id: vm }
    // One status refresh once the view has drawn its first frame.
    Component.onCompleted: Qt.callLater(vm.refreshStatus)

    DomainDialog { id: dialog; model: vm }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 10

            // Information box with the accent bar on its leading edge
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: info.implicitHeight + 24
                radius: 12
                color: AppTheme.card
                clip: true
                Rectangle { width: 3; height: parent.height; color: AppTheme.good; anchors.left: parent.left }
                Label {
                    id: info
                    objectName: "policies-intro"
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 15; rightMargin: 12 }
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    text: "<b>" + view.escaped(L10n.tr.rtTrafficRulesTitle) + "</b>" + view.escaped(L10n.tr.rtTrafficRulesBody)
                    // Read as words, not as its markup.
                    Accessible.name: L10n.tr.rtTrafficRulesTitle + L10n.tr.rtTrafficRulesBody
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label { Layout.fillWidth: true; text: L10n.tr.rtRules; font.weight: Font.DemiBold }
                AppButton {
                    objectName: "policies-add-rule"
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: L10n.tr.rtAddRule
                    // Nothing is added to rules that were not read.
                    enabled: vm.rulesEditable
                    onClicked: dialog.openFor("")
                }
            }

            // The account's rules could not be read: said so, with a retry.
            InlineFailure {
                objectName: "policies-rules-failed"
                visible: vm.rulesFailed
                Layout.fillWidth: true
                text: L10n.tr.rtRulesLoadFailed
                retryName: "policies-rules-retry"
                onRetry: vm.retryRules()
            }

            Label {
                objectName: "policies-no-rules"
                visible: vm.showNoRules
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.rtNoRules
                color: AppTheme.onSurfaceVariant
            }

            Repeater {
                model: vm.categories
                delegate: PolicyRow {
                    id: categoryRow
                    readonly property string code: model.code
                    readonly property bool switchedOn: model.switchedOn
                    Layout.fillWidth: true
                    icon: model.icon
                    title: model.name
                    subtitle: model.description
                    verdict: model.verdict
                    tone: vm.verdictTone(model.verdict)
                    AppSwitch {
                        objectName: "policy-category-" + categoryRow.code
                        checked: categoryRow.switchedOn
                        Accessible.name: categoryRow.title
                        onToggled: {
                            vm.setCategory(categoryRow.code, checked)
                            checked = Qt.binding(() => categoryRow.switchedOn)
                        }
                    }
                }
            }

            Repeater {
                model: vm.domains
                delegate: PolicyRow {
                    id: domainRow
                    required property string domain
                    required property int index
                    Layout.fillWidth: true
                    icon: "public"
                    title: domain
                    subtitle: L10n.tr.rtBypassesVpn
                    verdict: PoliciesViewModel.Direct
                    tone: vm.verdictTone(PoliciesViewModel.Direct)
                    AppIconButton {
                        objectName: "policy-domain-edit-" + domainRow.index
                        iconName: "edit"
                        tip: L10n.tr.rtEditDomain + " " + domainRow.domain
                        iconColor: AppTheme.onSurfaceVariant
                        onClicked: dialog.openFor(domainRow.domain)
                    }
                    AppIconButton {
                        objectName: "policy-domain-remove-" + domainRow.index
                        iconName: "close"
                        tip: L10n.tr.amDelete + " " + domainRow.domain
                        iconColor: AppTheme.onSurfaceVariant
                        onClicked: vm.removeDomain(domainRow.domain)
                    }
                }
            }

            // Legend
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 16
                Repeater {
                    // In the tones of the rows' chips.
                    model: [
                        { icon: "public", text: L10n.tr.rtViaVpn, tint: AppTheme.toneTexts[vm.verdictTone(PoliciesViewModel.Vpn)] },
                        { icon: "north_east", text: L10n.tr.rtDirect, tint: AppTheme.toneTexts[vm.verdictTone(PoliciesViewModel.Direct)] },
                        { icon: "block", text: L10n.tr.rtBlock, tint: AppTheme.toneTexts[vm.verdictTone(PoliciesViewModel.Block)] }
                    ]
                    delegate: Row {
                        required property var modelData
                        readonly property color tint: modelData.tint
                        spacing: 4
                        Icon { name: modelData.icon; size: 14; color: parent.tint }
                        Label { textFormat: Text.PlainText; text: modelData.text; font.pixelSize: 12; color: parent.tint }
                    }
                }
            }
        }
    }

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
