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

    // The theme in effect, also for the stock controls' own colours.
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.windowBackground
    Material.background: AppTheme.windowBackground
    Material.foreground: AppTheme.onSurface
    font.family: AppTheme.fontFamily
    color: AppTheme.windowBackground
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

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

    // Screens opened on top of the gate's page; a new page of the gate closes them.
    function openPlaceholder(title) {
        screens.push(placeholderScreen, { title: title })
    }
    // Built by other screens' owners; placeholders until they are connected.
    function openSecuritySettings() { openPlaceholder(L10n.tr.security) }
    function openSpeedTest() { openPlaceholder(L10n.tr.speedTest) }
    function openLogs() { screens.push(logScreen) }
    function openLicences() { screens.push(licencesScreen) }

    StackView {
        id: screens
        objectName: "screenStack"
        anchors.fill: parent
        visible: depth > 0
        property int gatePage: AuthGate.page
        onGatePageChanged: clear()
    }

    NoticeHost { id: noticeHost }

    Component {
        id: placeholderScreen
        // StackView.pop() keeps the last page, so the last one is cleared.
        PlaceholderPage {
            objectName: "screenPlaceholder"
            canGoBack: true
            onBack: screens.depth > 1 ? screens.pop() : screens.clear()
        }
    }
    Component {
        id: logScreen
        LogScreen { onBack: screens.depth > 1 ? screens.pop() : screens.clear() }
    }
    Component {
        id: licencesScreen
        LicencesPage { onBack: screens.depth > 1 ? screens.pop() : screens.clear() }
    }
    Component { id: spinnerPage; SpinnerPage {} }
    Component {
        id: loginPage
        LoginScreen {
            onOpenQrLogin: window.openPlaceholder("QR")
            onOpenPassphraseLogin: window.openPlaceholder(L10n.tr.lgPassphrase)
            onOpenPassphraseSignup: window.openPlaceholder(L10n.tr.lgPassphrase)
        }
    }
    Component { id: pinLockPage; PlaceholderPage { objectName: "pinLockPlaceholder"; title: "Locked" } }
    Component { id: mainPage; MainScreen {} }
}
