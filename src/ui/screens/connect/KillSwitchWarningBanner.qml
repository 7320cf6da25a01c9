import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Shown while the kill switch blocks traffic and no tunnel is up or coming up.
// Its two dialogs are made when they open and go when they close.
Rectangle {
    id: banner
    objectName: "killSwitchBanner"
    visible: TunnelProvider.killSwitch
             && TunnelProvider.state !== TunnelState.Connected
             && TunnelProvider.state !== TunnelState.Connecting
    implicitHeight: visible ? column.implicitHeight + 24 : 0
    radius: 12
    color: AppTheme.alpha(AppTheme.warn, 0.12)
    border.color: AppTheme.alpha(AppTheme.warn, 0.40)
    border.width: AppTheme.borderWidth

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        RowLayout {
            Layout.fillWidth: true
            Icon { name: "shield"; color: AppTheme.onSecondaryContainer; size: 22 }
            Label {
                Layout.fillWidth: true
                text: L10n.tr.killSwitchActiveBanner
                color: AppTheme.onSurface
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            AppButton {
                objectName: "killSwitch-explain"
                flat: true
                text: L10n.tr.whatDoesItMean
                Material.foreground: AppTheme.primary
                onClicked: banner.openExplain()
            }
            AppButton {
                objectName: "killSwitch-disable"
                flat: true
                text: L10n.tr.killSwitchTemporaryDisable
                Material.foreground: AppTheme.error
                onClicked: banner.openConfirm()
            }
        }
    }

    function openExplain() { explainDialog.createObject(banner.Overlay.overlay).open() }
    function openConfirm() { confirmDialog.createObject(banner.Overlay.overlay).open() }

    Component {
        id: explainDialog
        AppDialog {
            id: explain
            objectName: "killSwitch-explain-dialog"
            title: L10n.tr.killSwitchExplainTitle
            // A layout sizes the wrapped text for the dialog's width; a Label bound to
            // availableWidth directly loops the dialog's implicitHeight when it resizes.
            ColumnLayout {
                width: explain.availableWidth
                Label { Layout.fillWidth: true; text: L10n.tr.killSwitchExplainBody; wrapMode: Text.Wrap }
            }
            footer: DialogButtonRow {
                AppButton { objectName: "killSwitch-explain-cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; flat: true; text: L10n.tr.cancel; onClicked: explain.close() }
                AppButton {
                    objectName: "killSwitch-explain-disable"
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    flat: true
                    text: L10n.tr.killSwitchTemporaryDisable
                    onClicked: { explain.close(); banner.openConfirm() }
                }
            }
            onClosed: destroy()
        }
    }

    Component {
        id: confirmDialog
        AppDialog {
            id: confirm
            objectName: "killSwitch-confirm-dialog"
            title: L10n.tr.killSwitchTemporaryDisable
            ColumnLayout {
                width: confirm.availableWidth
                Label { Layout.fillWidth: true; text: L10n.tr.killSwitchTemporaryDisableConfirm; wrapMode: Text.Wrap }
            }
            footer: DialogButtonRow {
                AppButton { objectName: "killSwitch-confirm-cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; flat: true; text: L10n.tr.cancel; onClicked: confirm.close() }
                AppButton {
                    objectName: "killSwitch-confirm-disable"
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    highlighted: true
                    Material.background: AppTheme.error
                    Material.foreground: AppTheme.onError
                    text: L10n.tr.killSwitchDisable
                    onClicked: { confirm.close(); TunnelProvider.killSwitch = false }
                }
            }
            onClosed: destroy()
        }
    }
}
