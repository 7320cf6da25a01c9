import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvex

// A failed referral load: the cloud, the message and Retry. Its parts are
// named `<namePrefix>-loadError` and `<namePrefix>-retry`.
ColumnLayout {
    id: view
    property string namePrefix
    signal retry()
    spacing: 12

    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: "cloud_off"
        size: 48
        color: AppTheme.onSurfaceVariant
    }
    Label {
        objectName: view.namePrefix + "-loadError"
        Layout.fillWidth: true
        text: L10n.tr.referralLoadError
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: AppTheme.onSurface
    }
    ReferralOutlinedButton {
        objectName: view.namePrefix + "-retry"
        Layout.alignment: Qt.AlignHCenter
        text: L10n.tr.referralRetry
        onClicked: view.retry()
    }
}
