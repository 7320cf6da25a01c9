import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// The main window: four tabs in a rail (wide) or swipeable pages with a
// bottom bar (narrow), and the status strip over every tab but the first.
Page {
    id: main
    objectName: "mainScreen"
    property int currentTab: 0
    // Until the page has its size it is neither wide nor narrow: a tab built
    // for the layout it would have at size 0 would only be thrown away again.
    // Each is worked out from the size alone, so that neither is seen with
    // the other's old value while the size arrives.
    readonly property bool wide: width > 0 && height > 0 && Layouts.isWide(width, height)
    readonly property bool narrow: width > 0 && height > 0 && !Layouts.isWide(width, height)

    // Where the window's notices are centred: the page beside the rail in
    // the wide layout, the whole window otherwise (null).
    property Item noticeArea: null

    MainViewModel { id: vm }
    // What the status strip over the other tabs says, in either layout.
    StatusStripViewModel { id: strip }
    // The window clears to the window background: no second fill to draw.
    background: null

    readonly property var tabs: [
        { label: L10n.tr.tabServers, icon: "dns", badge: 0 },
        { label: L10n.tr.tabRoutes, icon: "alt_route", badge: 0 },
        { label: L10n.tr.tabAccount, icon: "person", badge: vm.unreadCount },
        { label: L10n.tr.tabSettings, icon: "settings", badge: 0 }
    ]

    // The narrow page view follows the tab in every layout: a tab chosen in
    // the wide layout is the page the narrow one shows after a resize.
    property bool followingLayout: false
    // Set while a tab chosen moves the page view: that move is an arrival.
    property bool choosing: false

    // The narrow layout's page view, while the narrow layout is built.
    readonly property Item swipe: narrowLayout.item ? narrowLayout.item.pages : null

    function selectTab(index) {
        currentTab = index
        if (!wide && swipe && swipe.currentIndex !== index) {
            choosing = true
            swipe.currentIndex = index // arrives through onCurrentIndexChanged
            choosing = false
        } else {
            vm.arrivedAt(index)
        }
    }

    // A resize is no arrival: the page only catches up with the tab.
    function followTab() {
        if (wide || !swipe)
            return
        followingLayout = true
        swipe.setCurrentIndex(currentTab)
        swipe.contentItem.positionViewAtIndex(currentTab, ListView.Beginning)
        followingLayout = false
    }

    onWideChanged: followTab()

    Component {
        id: connectPage
        ConnectScreen { wide: main.wide; onOpenRoutes: main.selectTab(1) }
    }
    // The other tabs' pages (MainTabs.qml), made the first time one of
    // them is chosen: a start shows the connect screen only.
    property var otherTabs: null
    onCurrentTabChanged: {
        if (currentTab !== 0 && !otherTabs)
            otherTabs = Qt.createComponent("MainTabs.qml").createObject(main, { main: main })
    }
    function page(index) {
        if (index === 0)
            return connectPage
        if (!otherTabs)
            return null
        return [otherTabs.routesPage, otherTabs.accountPage, otherTabs.settingsPage][index - 1]
    }

    // Each layout is built while it is the one shown.
    // Wide
    Loader {
        anchors.fill: parent
        active: main.wide
        sourceComponent: RowLayout {
            spacing: 0
            NavRail {
                Layout.fillHeight: true
                Layout.preferredWidth: 196
                model: main.tabs
                currentIndex: main.currentTab
                onSelected: (index) => main.selectTab(index)
                header: RowLayout {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    LogoMark { implicitWidth: 28; implicitHeight: 28; Accessible.ignored: true }
                    Label { text: L10n.tr.appTitle; color: AppTheme.onSurface; font.pixelSize: 16; font.bold: true }
                }
            }
            Rectangle { Layout.fillHeight: true; Layout.preferredWidth: AppTheme.borderWidth; color: AppTheme.outlineVariant }
            Item {
                id: widePage
                Layout.fillWidth: true
                Layout.fillHeight: true
                Component.onCompleted: main.noticeArea = widePage
                Component.onDestruction: if (main.noticeArea === widePage) main.noticeArea = null
                Loader {
                    width: Math.min(860, parent.width)
                    height: parent.height
                    anchors.horizontalCenter: parent.horizontalCenter
                    sourceComponent: main.page(main.currentTab)
                }
                ShownOnce {
                    shown: main.currentTab !== 0 && strip.shown
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    sourceComponent: Component { ConnectionStatusBar { vm: strip; onTapped: main.selectTab(0) } }
                }
            }
        }
    }

    // Narrow
    Loader {
        id: narrowLayout
        anchors.fill: parent
        active: main.narrow
        sourceComponent: ColumnLayout {
            readonly property alias pages: pageView
            spacing: 0
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                SwipeView {
                    id: pageView
                    objectName: "mainPages"
                    anchors.fill: parent
                    onCurrentIndexChanged: {
                        if (main.followingLayout || main.wide)
                            return
                        // Only a swipe or a tab chosen goes to another tab. The
                        // view lays its pages out again at a new width, later when
                        // a screen on top hid it meanwhile, and may land on
                        // another page: it is put back on the tab.
                        if (!main.choosing && !contentItem.moving && currentIndex !== main.currentTab) {
                            Qt.callLater(main.followTab)
                            return
                        }
                        main.currentTab = currentIndex
                        vm.arrivedAt(currentIndex)
                    }
                    // Made on the tab the wide layout left it on.
                    Component.onCompleted: main.followTab()
                    Repeater {
                        model: 4
                        delegate: Loader {
                            required property int index
                            // Each tab is built anew when it is shown.
                            active: SwipeView.isCurrentItem
                            sourceComponent: main.page(index)
                        }
                    }
                }
                ShownOnce {
                    objectName: "connectionStatusBar"
                    // Over the page the view shows, never over the connect screen.
                    shown: main.currentTab !== 0 && pageView.currentIndex !== 0 && strip.shown
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    sourceComponent: Component { ConnectionStatusBar { vm: strip; onTapped: main.selectTab(0) } }
                }
            }
            BottomNavBar {
                Layout.fillWidth: true
                model: main.tabs
                currentIndex: main.currentTab
                onSelected: (index) => main.selectTab(index)
            }
        }
    }
}
