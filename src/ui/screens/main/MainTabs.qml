import QtQuick
import QtQuick.Controls
import Tarvex

// The main window's tabs after the connect screen. The main window makes
// this the first time it shows one of them, so that none of them is
// compiled while the window starts.
Item {
    id: made
    visible: false
    // The main window's page: its layout and its tab choice.
    required property var main
    readonly property var window: made.ApplicationWindow.window

    readonly property Component routesPage: Component {
        RoutesScreen { wide: made.main.wide }
    }
    readonly property Component accountPage: Component {
        AccountScreen {
            id: accountTab
            onOpenSubscription: made.window.openSubscription()
            onOpenReferral: made.window.openReferral()
            onOpenReferralStats: made.window.openReferralStats()
            onOpenUsage: made.window.openUsageStats()
            onOpenDevices: made.window.openDevices()
            onOpenSessions: made.window.openSessions()
            onOpenSupport: made.window.openSupportForm()
            onOpenTickets: made.window.openSupportTickets()
            onOpenLoginMethods: made.window.openLoginMethods()
            onSignedOut: made.window.closeScreens()
            // Replies read on the tickets screen lower the badge.
            Connections {
                target: made.window
                function onSupportTicketsClosed() { accountTab.ticketsClosed() }
            }
        }
    }
    readonly property Component settingsPage: Component {
        SettingsScreen {
            onOpenSecurity: made.window.openSecuritySettings()
            onOpenSpeedTest: made.window.openSpeedTest()
            onOpenLogs: made.window.openLogs()
            onOpenLicences: made.window.openLicences()
        }
    }
}
