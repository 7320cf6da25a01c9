import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The paid subscription of the last load, or the account's trial, free or
// lapsed state; a failed load shows its error with Retry.
SubscriptionCard {
    id: card
    objectName: "subscription-status-card"
    required property SubscriptionViewModel vm
    readonly property bool withSubscription: vm.card === SubscriptionViewModel.Subscription
    readonly property bool failed: vm.card === SubscriptionViewModel.Failed
    readonly property color accent: AppTheme.toneTexts[vm.tone]

    // A failed load.
    InlineFailure {
        objectName: "subscription-failure"
        visible: card.failed
        Layout.fillWidth: true
        text: vm.cardErrorText
        textName: "subscription-error"
        retryName: "subscription-retry"
        onRetry: vm.reload()
    }

    // A subscription: header, details, the warning, the cabinet.
    RowLayout {
        visible: card.withSubscription
        Layout.fillWidth: true
        spacing: 10
        Icon { name: "workspace_premium"; size: 26; color: card.accent }
        Label {
            textFormat: Text.PlainText
            objectName: "subscription-plan"
            Layout.fillWidth: true
            text: vm.planTitle
            font.bold: true
            font.pixelSize: 17
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Rectangle {
            radius: height / 2
            color: AppTheme.alpha(card.accent, 0.12)
            implicitWidth: pill.implicitWidth + 20
            implicitHeight: pill.implicitHeight + 8
            Label {
                id: pill
                textFormat: Text.PlainText
                objectName: "subscription-status"
                anchors.centerIn: parent
                text: vm.statusLabel
                color: card.accent
                font.pixelSize: 12
                font.bold: true
            }
        }
    }
    DetailRow {
        visible: card.withSubscription
        icon: "schedule"
        label: L10n.tr.subscriptionExpiresAt
        value: vm.endDateText
        valueName: "subscription-end"
        highlighted: vm.expiringSoon
        highlightColor: AppTheme.warnText
    }
    DetailRow {
        visible: card.withSubscription
        icon: "repeat"
        label: L10n.tr.subscriptionRenewal
        value: vm.autoRenewText
    }
    DetailRow {
        visible: card.withSubscription
        icon: "calendar_month"
        label: L10n.tr.subscriptionCycle
        value: vm.cycleText
    }
    Rectangle {
        objectName: "subscription-warning"
        visible: card.withSubscription && vm.expiringSoon
        Layout.fillWidth: true
        radius: AppTheme.controlRadius
        color: AppTheme.alpha(AppTheme.warn, 0.12)
        implicitHeight: warning.implicitHeight + 20
        RowLayout {
            id: warning
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            Icon { name: "warning_amber"; size: 20; color: AppTheme.warnText }
            Label {
                textFormat: Text.PlainText
                objectName: "subscription-warning-text"
                Layout.fillWidth: true
                text: vm.warningText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }

    // No subscription: the account's state, following its profile.
    RowLayout {
        visible: !card.failed && !card.withSubscription
        Layout.fillWidth: true
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignTop
            name: vm.accountIcon
            size: 32
            color: AppTheme.toneTexts[vm.accountTone]
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                textFormat: Text.PlainText
                objectName: "subscription-account-title"
                Layout.fillWidth: true
                text: vm.accountTitle
                font.bold: true
                font.pixelSize: 17
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                textFormat: Text.PlainText
                objectName: "subscription-account-body"
                Layout.fillWidth: true
                text: vm.accountBody
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }

    CabinetButton {
        objectName: "subscription-cabinet"
        visible: !card.failed
        Layout.fillWidth: true
        text: card.withSubscription ? L10n.tr.manageSubscription : L10n.tr.subscriptionUpgrade
        onClicked: vm.openCabinet()
    }

    component DetailRow: RowLayout {
        property string icon
        property string label
        property string value
        property string valueName
        property bool highlighted: false
        property color highlightColor: AppTheme.onSurface
        Layout.fillWidth: true
        spacing: 10
        Icon { name: parent.icon; size: 18; color: AppTheme.onSurfaceVariant }
        Label {
            textFormat: Text.PlainText
            text: parent.label
            color: AppTheme.onSurfaceVariant
            horizontalAlignment: Text.AlignLeft
        }
        Item { Layout.fillWidth: true }
        Label {
            textFormat: Text.PlainText
            objectName: parent.valueName
            text: parent.value
            color: parent.highlighted ? parent.highlightColor : AppTheme.onSurface
            font.weight: parent.highlighted ? Font.DemiBold : Font.Normal
        }
    }
}
