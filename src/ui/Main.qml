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
        // Covered by an open screen: it takes no focus and no input (Tab
        // would walk into its hidden fields).
        enabled: screens.depth === 0
        // The sign-in screen, when it is the window's first page, is built
        // while the window starts showing (its render thread sets itself up
        // and draws the first frame meanwhile). Every other page, and every
        // later one, replaces the shown one at once: a returning user's
        // connect screen, built a slice per frame, would come later.
        property bool builtOnce: false
        asynchronous: !builtOnce && AuthGate.beneath === AuthGate.Login
        onLoaded: builtOnce = true
        sourceComponent: {
            switch (AuthGate.beneath) {
            case AuthGate.Login: return loginPage
            case AuthGate.Main: return mainPage
            default: return spinnerPage
            }
        }
    }

    // The screens opened over the gate's page: the navigator's stack,
    // mirrored. A screen leaves by its back() signal or by its result
    // signal (the navigator's table names it).
    StackView {
        id: screens
        objectName: "screenStack"
        anchors.fill: parent
        visible: depth > 0
        // The keyboard follows the screen on top: Tab starts in it, and an
        // Escape that nothing in it took leaves it (a popup over it has the
        // focus and takes its own Escape). Back on the gate's page once
        // every screen is gone.
        onCurrentItemChanged: currentItem ? currentItem.forceActiveFocus() : window.gateItem.forceActiveFocus()
        Keys.onEscapePressed: (event) => { Navigator.back(); event.accepted = true }
        Connections {
            target: Navigator
            function onPushed(file, properties, resultSignal) {
                const page = screens.push(file, properties)
                if (page.back !== undefined)
                    page.back.connect(function() { if (screens.currentItem === page) Navigator.back() })
                if (resultSignal !== "")
                    page[resultSignal].connect(function(value) { if (screens.currentItem === page) Navigator.finish(value) })
            }
            // StackView.pop() keeps the last page, so the last one is cleared.
            function onPopped() { screens.depth > 1 ? screens.pop() : screens.clear() }
            function onCleared() { screens.clear() }
        }
    }

    // Over a tab of the wide layout a notice stands under the tab's page,
    // not under the rail; over a stacked screen, under the window's middle.
    NoticeHost {
        id: noticeHost
        area: screens.depth === 0 && gatePage.item && gatePage.item.noticeArea !== undefined ? gatePage.item.noticeArea : null
    }
    LocalAuthGateHost { id: localAuthGateHost }
    // A passphrase just linked, wherever the user is when the link ends.
    ShownOnce {
        shown: NewCredentials.passphraseShown
        sourceComponent: Component { PassphraseDisclosureDialog {} }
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
        }
    }
    Component { id: mainPage; MainScreen {} }
}
