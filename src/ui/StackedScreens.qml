import QtQuick
import Tarvex

// The screens the window opens over the gate's page, each wired to the
// window's ways of opening and closing screens. The window makes this the
// first time it opens one of them, so that none of them is compiled while
// the window starts.
Item {
    id: made
    visible: false
    // Main.qml's window: its open and close functions.
    required property var window

    readonly property Component subscriptionScreen: Component {
        SubscriptionScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component speedTestScreen: Component {
        SpeedTestScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component usageStatsScreen: Component {
        StatsScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component referralScreen: Component {
        ReferralScreen { onBack: made.window.closeScreen(); onOpenStats: made.window.openReferralStats() }
    }
    readonly property Component referralStatsScreen: Component {
        ReferralStatsScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component setupWizardScreen: Component {
        SetupWizard { onClosed: made.window.closeScreen() }
    }
    readonly property Component supportFormScreen: Component {
        SupportScreen { onBack: made.window.closeScreen(); onOpenTickets: made.window.openSupportTickets() }
    }
    readonly property Component supportTicketsScreen: Component {
        SupportTicketsScreen {
            onBack: made.window.closeScreen()
            onOpenThread: (ticketId) => made.window.openSupportThread(ticketId)
            Component.onDestruction: made.window.supportTicketsClosed()
        }
    }
    readonly property Component ticketThreadScreen: Component {
        TicketThreadScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component devicesScreen: Component {
        DevicesScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component sessionsScreen: Component {
        SessionsScreen {
            id: sessions
            onBack: made.window.closeScreen()
            // The scanned text and the approval's answer go back to the
            // sessions screen while it is still there.
            onScanRequested: made.window.openQrScanner(QrScanMode.LoginNonce, function(text) { if (sessions) sessions.scanned(text) })
            onApprovalRequested: (nonce) => {
                made.window.openQrApprove(nonce).finished.connect(function(approved) { if (sessions) sessions.approvalFinished(approved) })
            }
        }
    }
    readonly property Component logScreen: Component {
        LogScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component licencesScreen: Component {
        LicencesPage { onBack: made.window.closeScreen() }
    }
    readonly property Component authMethodsScreen: Component {
        AuthMethodsScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component qrScannerScreen: Component {
        QrScannerScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component qrApproveScreen: Component {
        QrApproveConfirmScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component qrLoginScreen: Component {
        QrLoginDisplayScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component passphraseLoginScreen: Component {
        PassphraseLoginScreen { onBack: made.window.closeScreen() }
    }
    readonly property Component passphraseSignupScreen: Component {
        PassphraseSignupScreen {
            onBack: made.window.closeScreen()
            onConfirmed: made.window.closeScreen()
        }
    }
    readonly property Component securitySettingsScreen: Component {
        SecuritySettingsScreen {
            onBack: made.window.closeScreen()
            onOpenPinSetup: (changing) => made.window.openPinSetup(changing)
        }
    }
    readonly property Component pinSetupScreen: Component {
        PinSetupScreen {
            onBack: made.window.closeScreen()
            onFinished: made.window.closeScreen()
        }
    }
}
