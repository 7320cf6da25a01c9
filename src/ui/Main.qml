import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Tarvex"
    width: 1024
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    visible: true

    Loader {
        id: gatePage
        objectName: "gatePage"
        anchors.fill: parent
        sourceComponent: {
            switch (AuthGate.page) {
            case AuthGate.Login: return loginPage
            case AuthGate.PinLock: return pinLockPage
            case AuthGate.Main: return mainPage
            default: return spinnerPage
            }
        }
    }

    NoticeHost { id: noticeHost }

    Component { id: spinnerPage; SpinnerPage {} }
    Component { id: loginPage; PlaceholderPage { objectName: "loginPlaceholder"; title: "Sign in" } }
    Component { id: pinLockPage; PlaceholderPage { objectName: "pinLockPlaceholder"; title: "Locked" } }
    Component { id: mainPage; PlaceholderPage { objectName: "mainPlaceholder"; title: "Tarvex" } }
}
