import QtQuick
import QtQuick.Controls
import Tarvex

// The window's notice host: shows posted notices one after another at the
// bottom edge. It lives in the window, not in a page. The notices wait in
// Notices, which makes their text in the language shown.
// The popup is made with the first notice.
Item {
    id: host
    objectName: "noticeHost"
    readonly property string currentText: popup.item ? popup.item.text : ""
    readonly property bool showing: popup.item ? popup.item.opened : false
    // The part of the window a notice is centred on (the page beside the
    // rail); the whole window when null.
    property Item area: null
    // The height at the window's bottom that a notice stays above (a
    // bottom bar).
    property real bottomInset: 0

    // A notice still sliding in or out counts as shown: the next waits
    // until it has closed.
    function next() {
        if ((popup.item && popup.item.visible) || !Notices.takeNext())
            return
        popup.active = true
        timer.interval = Notices.durationMs
        popup.item.open()
        timer.restart()
    }

    Connections {
        target: Notices
        function onPosted() { host.next() }
        // What it was about went (its screen closed, the session ended).
        function onWithdrawn() {
            timer.stop()
            if (popup.item)
                popup.item.close()
        }
    }
    Component.onCompleted: host.next()

    Timer { id: timer; onTriggered: popup.item.close() }

    Loader {
        id: popup
        active: false
        sourceComponent: Popup {
            readonly property string text: label.text
            parent: Overlay.overlay
            // The area's place, read again whenever it moves or resizes (the
            // rail changes sides with the language).
            readonly property real areaLeft: {
                const a = host.area
                if (!a || !parent)
                    return 0
                void a.x; void a.width; void parent.width
                return a.mapToItem(parent, 0, 0).x
            }
            readonly property real areaWidth: host.area && parent ? host.area.width : (parent ? parent.width : 0)
            x: areaLeft + (areaWidth - width) / 2
            // By the content's height: the popup's own height gives way to a
            // window too short for it, and that would depend on this y.
            y: parent.height - host.bottomInset - implicitHeight - 24
            width: Math.min(areaWidth - 32, 560)
            padding: 14
            closePolicy: Popup.NoAutoClose
            modal: false
            focus: false
            onClosed: host.next()
            background: Rectangle { radius: AppTheme.controlRadius; color: AppTheme.noticeBackground }
            contentItem: Label {
                id: label
                textFormat: Text.PlainText
                objectName: "noticeText"
                text: Notices.text
                color: AppTheme.noticeText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
}
