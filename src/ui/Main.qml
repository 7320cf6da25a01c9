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
    function openQrLogin() { screens.push(qrLoginScreen) }
    function openPassphraseLogin() { screens.push(passphraseLoginScreen) }
    function openPassphraseSignup() { screens.push(passphraseSignupScreen) }
    // StackView.pop() keeps the last page, so the last one is cleared.
    function closeScreen() { screens.depth > 1 ? screens.pop() : screens.clear() }
    // The QR scanner in `mode` (QrScanMode.LoginNonce or QrScanMode.Either):
    // once a code is accepted the scanner closes and `onScanned(text)` runs;
    // leaving it runs nothing. Returns the scanner's page.
    function openQrScanner(mode, onScanned) {
        const page = screens.push(qrScannerScreen, { mode: mode })
        page.scanned.connect(function(text) {
            window.closeScreen()
            if (onScanned)
                onScanned(text)
        })
        return page
    }
    // The account's login methods (from the account tab).
    function openLoginMethods() { screens.push(authMethodsScreen) }
    // The connect screen's scan: a server link or another device's sign-in.
    function openConnectScan() { openQrScanner(QrScanMode.Either, (text) => scannedCodes.handle(text)) }

    StackView {
        id: screens
        objectName: "screenStack"
        anchors.fill: parent
        visible: depth > 0
        property int gatePage: AuthGate.page
        // A screen that shows what a sign-in just made (the new anonymous
        // account's credentials) stays over the main window.
        onGatePageChanged: {
            const keep = depth === 1 && currentItem && currentItem.keepAcrossSignIn === true
                && (AuthGate.page === AuthGate.Main || AuthGate.page === AuthGate.Spinner)
            if (!keep)
                clear()
        }
    }

    NoticeHost { id: noticeHost }
    ScannedCodeHandler {
        id: scannedCodes
        onApprovalRequested: (nonce) => window.openPlaceholder(L10n.tr.qrApproveLoginTitle)
    }

    Component {
        id: placeholderScreen
        // StackView.pop() keeps the last page, so the last one is cleared.
        PlaceholderPage {
            objectName: "screenPlaceholder"
            canGoBack: true
            onBack: screens.depth > 1 ? screens.pop() : screens.clear()
        }
    }
    Component { id: spinnerPage; SpinnerPage {} }
    Component {
        id: loginPage
        LoginScreen {
            onOpenQrLogin: window.openQrLogin()
            onOpenPassphraseLogin: window.openPassphraseLogin()
            onOpenPassphraseSignup: window.openPassphraseSignup()
        }
    }
    Component { id: authMethodsScreen; AuthMethodsScreen { onBack: window.closeScreen() } }
    Component { id: qrScannerScreen; QrScannerScreen { onBack: window.closeScreen() } }
    Component { id: qrLoginScreen; QrLoginDisplayScreen { onBack: window.closeScreen() } }
    Component { id: passphraseLoginScreen; PassphraseLoginScreen { onBack: window.closeScreen() } }
    Component {
        id: passphraseSignupScreen
        PassphraseSignupScreen {
            onBack: window.closeScreen()
            onConfirmed: window.closeScreen()
        }
    }
    Component { id: pinLockPage; PlaceholderPage { objectName: "pinLockPlaceholder"; title: "Locked" } }
    Component { id: mainPage; MainScreen {} }
}
