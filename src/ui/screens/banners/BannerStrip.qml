import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvex

// One strip of the connect screen's banner column: an icon, a title, an
// optional body and buttons (its children), an optional close button; a
// tappable strip runs `tapped` anywhere outside its buttons.
Rectangle {
    id: strip
    property int tone: Tone.Accent
    // Whether it has something to show; it takes no space otherwise.
    property bool shown: false
    visible: shown
    property string icon
    property string title
    property string body
    property bool bodyOneLine: false
    property bool tappable: false
    property bool closable: false
    property string closeTip: L10n.tr.close
    default property alias buttons: buttonRow.data
    signal tapped()
    signal closeClicked()

    readonly property color foreground: AppTheme.onToneContainers[tone]
    // A wide strip stands its buttons at the end of its texts, beside them,
    // rather than on a row of their own.
    readonly property bool beside: width >= 560 && buttonRow.implicitWidth > 0

    radius: 14
    color: AppTheme.toneContainers[tone]
    implicitHeight: row.height + 20

    AbstractButton {
        objectName: strip.objectName + "-tap"
        anchors.fill: parent
        visible: strip.tappable
        background: null
        Accessible.role: Accessible.Button
        Accessible.name: strip.title
        Accessible.onPressAction: clicked()
        onClicked: strip.tapped()
    }

    // Positioners and anchors, not layouts: a wrapped title keeps the height
    // of its final width, and everything mirrors right to left.
    Item {
        id: row
        // Anchored margins, so that they change sides right to left with
        // the icon and the close button.
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: strip.closable ? 4 : 14
        anchors.topMargin: 10
        height: Math.max(texts.height, strip.closable ? close.height : 0, strip.beside ? buttonRow.height : 0, 24)

        Icon {
            id: mark
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.topMargin: 2
            name: strip.icon
            size: 22
            color: strip.foreground
        }
        Column {
            id: texts
            anchors.left: mark.right
            anchors.leftMargin: 12
            anchors.right: strip.closable ? close.left : parent.right
            anchors.rightMargin: (strip.closable ? 4 : 0) + (strip.beside ? buttonRow.width + 8 : 0)
            spacing: 2
            Label {
                textFormat: Text.PlainText
                objectName: strip.objectName + "-title"
                width: parent.width
                text: strip.title
                color: strip.foreground
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                textFormat: Text.PlainText
                objectName: strip.objectName + "-body"
                width: parent.width
                visible: text.length > 0
                text: strip.body
                color: strip.foreground
                opacity: 0.9
                font.pixelSize: 13
                wrapMode: strip.bodyOneLine ? Text.NoWrap : Text.Wrap
                elide: strip.bodyOneLine ? Text.ElideRight : Text.ElideNone
                horizontalAlignment: Text.AlignLeft
            }
            // The buttons' place under the texts, empty while they stand
            // beside them.
            Item {
                id: buttonSlot
                width: parent.width
                height: strip.beside ? 0 : buttonRow.height
                // By the children, not by the row's own visibility, which
                // follows this item's.
                visible: buttonRow.children.length > 0
                Row {
                    id: buttonRow
                    // Leading edge, mirrored right to left; the first label
                    // (inside its button's 8-pixel padding) lines up with the
                    // title above it on every strip. Beside the texts: past
                    // their end, centred on the strip's row.
                    anchors.left: strip.beside ? parent.right : parent.left
                    anchors.leftMargin: strip.beside ? 8 : -8
                    y: strip.beside ? (row.height - height) / 2 - buttonSlot.y : 0
                    visible: children.length > 0
                    spacing: 4
                }
            }
        }
        AppIconButton {
            id: close
            objectName: strip.objectName + "-close"
            anchors.right: parent.right
            anchors.top: parent.top
            visible: strip.closable
            iconName: "close"
            iconColor: strip.foreground
            tip: strip.closeTip
            implicitWidth: 36
            implicitHeight: 36
            onClicked: strip.closeClicked()
        }
    }
}
