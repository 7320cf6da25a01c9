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
        screens.push(subscriptionScreen)
    }
    function openSpeedTest() { screens.push(speedTestScreen) }
    function openUsageStats() { screens.push(usageStatsScreen) }
    function openReferral() { screens.push(referralScreen) }
    function openReferralStats() { screens.push(referralStatsScreen) }
    function openSetupWizard() { screens.push(setupWizardScreen) }
    function openSupportForm() { screens.push(supportFormScreen) }
    function openSupportTickets() { screens.push(supportTicketsScreen) }
    function openSupportThread(ticketId) { screens.push(ticketThreadScreen, { ticketId: ticketId }) }
    // The tickets screen went away (its replies may have been read).
    signal supportTicketsClosed()
    // Every screen over the gate's page (after a sign-out).
    function closeScreens() { screens.clear() }
    // StackView.pop() keeps the last page, so the last one is cleared.
    function closeScreen() { screens.depth > 1 ? screens.pop() : screens.clear() }
    // The security settings (app lock, PIN, biometrics, lock policy).
    function openSecuritySettings() {
        screens.push(securitySettingsScreen)
    }
    function openQrLogin() { screens.push(qrLoginScreen) }
    function openPassphraseLogin() { screens.push(passphraseLoginScreen) }
    function openPassphraseSignup() { screens.push(passphraseSignupScreen) }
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
    // Approval of another device's sign-in by its scanned nonce; a notice
    // once the backend accepted it.
    function openQrApprove(nonce) {
        const page = screens.push(qrApproveScreen, { nonce: nonce })
        page.finished.connect(function(approved) {
            window.closeScreen()
            if (approved)
                Notices.show(L10n.tr.qrApproveSuccess)
        })
        return page
    }
    // The account's login methods (from the account tab).
    function openLoginMethods() { screens.push(authMethodsScreen) }
    // The connect screen's scan: a server link or another device's sign-in.
    function openConnectScan() { openQrScanner(QrScanMode.Either, (text) => scannedCodes.handle(text)) }
    function openLogs() { screens.push(logScreen) }
    // The account's devices and sessions (from the account tab).
    function openDevices() { screens.push(devicesScreen) }
    function openSessions() { screens.push(sessionsScreen) }
    function openLicences() { screens.push(licencesScreen) }

    StackView {
        id: screens
        objectName: "screenStack"
        anchors.fill: parent
        visible: depth > 0
        property int gatePage: AuthGate.beneath
        // A screen that shows what a sign-in just made (the new anonymous
        // account's credentials) stays over the main window.
        onGatePageChanged: {
            const keep = depth === 1 && currentItem && currentItem.keepAcrossSignIn === true
                && (AuthGate.beneath === AuthGate.Main || AuthGate.beneath === AuthGate.Spinner)
            if (!keep)
                clear()
        }
    }

    NoticeHost { id: noticeHost }
    LocalAuthGateHost { id: localAuthGateHost }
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

    Component {
        id: subscriptionScreen
        SubscriptionScreen { onBack: window.closeScreen() }
    }
    Component { id: speedTestScreen; SpeedTestScreen { onBack: window.closeScreen() } }
    Component { id: usageStatsScreen; StatsScreen { onBack: window.closeScreen() } }
    Component { id: referralScreen; ReferralScreen { onBack: window.closeScreen(); onOpenStats: window.openReferralStats() } }
    Component { id: referralStatsScreen; ReferralStatsScreen { onBack: window.closeScreen() } }
    Component { id: setupWizardScreen; SetupWizard { onClosed: window.closeScreen() } }
    Component { id: supportFormScreen; SupportScreen { onBack: window.closeScreen(); onOpenTickets: window.openSupportTickets() } }
    Component {
        id: supportTicketsScreen
        SupportTicketsScreen {
            onBack: window.closeScreen(); onOpenThread: (ticketId) => window.openSupportThread(ticketId)
            Component.onDestruction: window.supportTicketsClosed()
        }
    }
    Component { id: ticketThreadScreen; TicketThreadScreen { onBack: window.closeScreen() } }
    Component { id: devicesScreen; DevicesScreen { onBack: window.closeScreen() } }
    Component {
        id: sessionsScreen
        SessionsScreen {
            id: sessions
            onBack: window.closeScreen()
            // The scanned text and the approval's answer go back to the
            // sessions screen while it is still there.
            onScanRequested: window.openQrScanner(QrScanMode.LoginNonce, function(text) { if (sessions) sessions.scanned(text) })
            onApprovalRequested: (nonce) => {
                window.openQrApprove(nonce).finished.connect(function(approved) { if (sessions) sessions.approvalFinished(approved) })
            }
        }
    }
    Component {
        id: logScreen
        LogScreen { onBack: window.closeScreen() }
    }
    Component {
        id: licencesScreen
        LicencesPage { onBack: window.closeScreen() }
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
    Component { id: qrApproveScreen; QrApproveConfirmScreen { onBack: window.closeScreen() } }
    Component { id: qrLoginScreen; QrLoginDisplayScreen { onBack: window.closeScreen() } }
    Component { id: passphraseLoginScreen; PassphraseLoginScreen { onBack: window.closeScreen() } }
    Component {
        id: passphraseSignupScreen
        PassphraseSignupScreen {
            onBack: window.closeScreen()
            onConfirmed: window.closeScreen()
        }
    }
    Component {
        id: securitySettingsScreen
        SecuritySettingsScreen {
            onBack: window.closeScreen()
            onOpenPinSetup: (changing) => screens.push(pinSetupScreen, { changing: changing })
        }
    }
    Component {
        id: pinSetupScreen
        PinSetupScreen {
            onBack: window.closeScreen()
            onFinished: window.closeScreen()
        }
    }
    Component { id: mainPage; MainScreen { onOpenSetupWizard: window.openSetupWizard(); onOpenScan: window.openConnectScan(); onOpenReferral: window.openReferral() } }
}
