import QtQuick
import QtQuick.Controls
import Tarvex

// The window's notice host: shows posted notices one after another at the
// bottom edge. It lives in the window, not in a page.
Item {
    id: host
    objectName: "noticeHost"
    property var queue: []
    readonly property alias currentText: label.text
    readonly property bool showing: popup.opened

    // A notice still sliding in or out counts as shown: the next waits
    // until it has closed.
    function next() {
        if (popup.visible || queue.length === 0)
            return
        const n = queue.shift()
        label.text = n.text
        timer.interval = n.duration
        popup.open()
        timer.restart()
    }

    Connections {
        target: Notices
        function onPosted(text, durationMs) {
            host.queue.push({ text: text, duration: durationMs })
            host.next()
        }
    }

    Timer { id: timer; onTriggered: popup.close() }

    Popup {
        id: popup
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: parent.height - height - 24
        width: Math.min(parent.width - 32, 560)
        padding: 14
        closePolicy: Popup.NoAutoClose
        modal: false
        focus: false
        onClosed: host.next()
        background: Rectangle { radius: AppTheme.controlRadius; color: AppTheme.noticeBackground }
        contentItem: Label {
            id: label
            objectName: "noticeText"
            color: AppTheme.noticeText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
