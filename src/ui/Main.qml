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

    readonly property Item gateItem: gatePage
    // The gate's page; the PIN lock covers it rather than replacing it.
    Loader {
        id: gatePage
        objectName: "gatePage"
        anchors.fill: parent
        sourceComponent: {
            switch (AuthGate.beneath) {
            case AuthGate.Login: return loginPage
            case AuthGate.Main: return mainPage
            default: return spinnerPage
            }
        }
    }

    // Screens opened on top of the gate's page; a new page of the gate
    // closes them (locking does not: the lock covers them).
    function openSubscription() {
        screens.push(stackedScreens().subscriptionScreen)
    }
    function openSpeedTest() { screens.push(stackedScreens().speedTestScreen) }
    function openUsageStats() { screens.push(stackedScreens().usageStatsScreen) }
    function openReferral() { screens.push(stackedScreens().referralScreen) }
    function openReferralStats() { screens.push(stackedScreens().referralStatsScreen) }
    function openSetupWizard() { screens.push(stackedScreens().setupWizardScreen) }
    function openSupportForm() { screens.push(stackedScreens().supportFormScreen) }
    function openSupportTickets() { screens.push(stackedScreens().supportTicketsScreen) }
    function openSupportThread(ticketId) { screens.push(stackedScreens().ticketThreadScreen, { ticketId: ticketId }) }
    // The tickets screen went away (its replies may have been read).
    signal supportTicketsClosed()
    // Every screen over the gate's page (after a sign-out).
    function closeScreens() { screens.clear() }
    // StackView.pop() keeps the last page, so the last one is cleared.
    function closeScreen() { screens.depth > 1 ? screens.pop() : screens.clear() }
    // The security settings (app lock, PIN, biometrics, lock policy).
    function openSecuritySettings() {
        screens.push(stackedScreens().securitySettingsScreen)
    }
    function openPinSetup(changing) { screens.push(stackedScreens().pinSetupScreen, { changing: changing }) }
    function openQrLogin() { screens.push(stackedScreens().qrLoginScreen) }
    function openPassphraseLogin() { screens.push(stackedScreens().passphraseLoginScreen) }
    function openPassphraseSignup() { screens.push(stackedScreens().passphraseSignupScreen) }
    // A new anonymous account's credentials show wherever the user is, also
    // when the sign-up screen was left while the account was being made.
    function showNewAccount() {
        if (NewCredentials.accountShown
                && !(screens.currentItem && screens.currentItem.objectName === "passphraseSignupScreen"))
            openPassphraseSignup()
    }
    readonly property bool newAccountOwed: NewCredentials.accountShown
    onNewAccountOwedChanged: showNewAccount()
    // The QR scanner in `mode` (QrScanMode.LoginNonce or QrScanMode.Either):
    // once a code is accepted the scanner closes and `onScanned(text)` runs;
    // leaving it runs nothing. Returns the scanner's page.
    function openQrScanner(mode, onScanned) {
        const page = screens.push(stackedScreens().qrScannerScreen, { mode: mode })
        page.scanned.connect(function(text) {
            window.closeScreen()
            if (onScanned)
                onScanned(text)
        })
        return page
    }
    // Approval of another device's sign-in by its scanned nonce; a notice
    // once the backend accepted it.
    function openQrApprove(nonce) {
        const page = screens.push(stackedScreens().qrApproveScreen, { nonce: nonce })
        page.finished.connect(function(approved) {
            window.closeScreen()
            if (approved)
                Notices.showMessage("qrApproveSuccess")
        })
        return page
    }
    // The account's login methods (from the account tab).
    function openLoginMethods() { screens.push(stackedScreens().authMethodsScreen) }
    // The connect screen's scan: a server link or another device's sign-in.
    function openConnectScan() { openQrScanner(QrScanMode.Either, (text) => scannedCodes.handle(text)) }
    function openLogs() { screens.push(stackedScreens().logScreen) }
    // The account's devices and sessions (from the account tab).
    function openDevices() { screens.push(stackedScreens().devicesScreen) }
    function openSessions() { screens.push(stackedScreens().sessionsScreen) }
    function openLicences() { screens.push(stackedScreens().licencesScreen) }

    // The screens above, made the first time one opens (StackedScreens.qml).
    property var stacked: null
    function stackedScreens() {
        if (!stacked)
            stacked = Qt.createComponent("StackedScreens.qml").createObject(window.contentItem, { window: window })
        return stacked
    }

    StackView {
        id: screens
        objectName: "screenStack"
        anchors.fill: parent
        visible: depth > 0
        property int gatePage: AuthGate.beneath
        // The keyboard follows the screen on top: Tab starts in it, and an
        // Escape that nothing in it took leaves it (a popup over it has the
        // focus and takes its own Escape). Back on the gate's page once
        // every screen is gone.
        onCurrentItemChanged: currentItem ? currentItem.forceActiveFocus() : window.gateItem.forceActiveFocus()
        Keys.onEscapePressed: (event) => { window.closeScreen(); event.accepted = true }
        // A screen that shows what a sign-in just made (the new anonymous
        // account's credentials) stays over the main window.
        onGatePageChanged: {
            const keep = depth === 1 && currentItem && currentItem.keepAcrossSignIn === true
                && (AuthGate.beneath === AuthGate.Main || AuthGate.beneath === AuthGate.Spinner)
            if (!keep)
                clear()
            window.showNewAccount()
        }
    }

    NoticeHost { id: noticeHost }
    LocalAuthGateHost { id: localAuthGateHost }
    // A passphrase just linked, wherever the user is when the link ends.
    PassphraseDisclosureDialog {}
    ScannedCodeHandler {
        id: scannedCodes
        onApprovalRequested: (nonce) => window.openQrApprove(nonce)
    }

    // Above every page, screen and popup of the window while locked.
    PinLockLayer {
        parent: Overlay.overlay.parent
        z: Overlay.overlay.z + 1
        anchors.fill: parent
        locked: AuthGate.lockShown
        content: window.contentItem
        overlay: Overlay.overlay
    }

    Component { id: spinnerPage; SpinnerPage {} }
    // Compiled only when shown: a returning user's start never needs it.
    Component {
        id: loginPage
        Loader {
            id: login
            source: "screens/login/LoginScreen.qml"
            Connections {
                target: login.item
                function onOpenQrLogin() { window.openQrLogin() }
                function onOpenPassphraseLogin() { window.openPassphraseLogin() }
                function onOpenPassphraseSignup() { window.openPassphraseSignup() }
            }
        }
    }
    Component { id: mainPage; MainScreen { onOpenSetupWizard: window.openSetupWizard(); onOpenScan: window.openConnectScan(); onOpenReferral: window.openReferral() } }
}
