import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// Shown while the kill switch blocks traffic and no tunnel is up or coming up
// (the connect screen's view-model says when). Its two dialogs are made when
// they open and go when they close.
Rectangle {
    id: banner
    objectName: "killSwitchBanner"
    required property ConnectViewModel viewModel
    implicitHeight: column.implicitHeight + 24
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
            StripButton {
                objectName: "killSwitch-explain"
                text: L10n.tr.whatDoesItMean
                tint: AppTheme.primary
                onClicked: banner.openExplain()
            }
            StripButton {
                objectName: "killSwitch-disable"
                text: L10n.tr.killSwitchTemporaryDisable
                tint: AppTheme.error
                onClicked: banner.openConfirm()
            }
        }
    }

    function openExplain() { explainDialog.createObject(banner).open() }
    function openConfirm() { confirmDialog.createObject(banner).open() }

    // Buttons: killSwitch-explain-cancel, killSwitch-explain-confirm (on to
    // the second question), killSwitch-confirm-cancel, killSwitch-confirm-confirm.
    Component {
        id: explainDialog
        ConfirmDialog {
            objectName: "killSwitch-explain-dialog"
            names: "killSwitch-explain"
            title: L10n.tr.killSwitchExplainTitle
            text: L10n.tr.killSwitchExplainBody
            confirmText: L10n.tr.killSwitchTemporaryDisable
            onConfirmed: banner.openConfirm()
            onClosed: destroy()
        }
    }

    Component {
        id: confirmDialog
        ConfirmDialog {
            objectName: "killSwitch-confirm-dialog"
            names: "killSwitch-confirm"
            destructive: true
            title: L10n.tr.killSwitchTemporaryDisable
            text: L10n.tr.killSwitchTemporaryDisableConfirm
            confirmText: L10n.tr.killSwitchDisable
            onConfirmed: banner.viewModel.disableKillSwitch()
            onClosed: destroy()
        }
    }
}
