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

    readonly property Component routesPage: Component {
        RoutesScreen { wide: made.main.wide }
    }
    readonly property Component accountPage: Component { AccountScreen {} }
    readonly property Component settingsPage: Component { SettingsScreen {} }
}
