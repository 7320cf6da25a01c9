import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvex

// One row of the locations list: a country card, or a server under an open
// country. A radio button to assistive technology (one of the exclusive
// choices of where the tunnel exits), checked while it is the one chosen:
// the check mark is drawn only.
RadioButton {
    id: row
    required property int index
    required property bool isServer
    required property string code
    required property string title
    required property string subtitle
    required property string codeLabel
    required property string nodeText
    required property int scoreTone
    required property bool hasPing
    required property string pingText
    required property int pingTone
    required property bool picked
    required property bool highlighted
    required property bool expandable
    required property bool expanded
    required property string flag
    signal chosen(int index)
    signal toggledOpen(int index)

    readonly property color good: AppTheme.good
    objectName: isServer ? "routes-server-" + index : "routes-country-" + code
    // At least the row's own height; taller where the script's lines are
    // (Persian text stands higher than Latin).
    implicitHeight: Math.max(isServer ? 52 : 66, topInset + topPadding + implicitContentHeight + bottomPadding)
    topInset: isServer ? 0 : 6
    // A control's paddings keep their sides right to left: the server's
    // indent goes to the leading side by hand.
    readonly property int leadingPadding: isServer ? 40 : 12
    leftPadding: mirrored ? 8 : leadingPadding
    rightPadding: mirrored ? leadingPadding : 8
    topPadding: isServer ? 4 : 10
    bottomPadding: 4
    // The chosen state is the view-model's; a click asks for it.
    autoExclusive: false
    checked: picked
    onToggled: checked = Qt.binding(() => row.picked)
    indicator: null
    spacing: 0
    Accessible.role: Accessible.RadioButton
    Accessible.name: isServer ? title + ", " + subtitle + (hasPing ? ", " + pingText : "")
                              : title + ", " + nodeText + (hasPing ? ", " + pingText : "")
    Accessible.checked: picked
    Accessible.onPressAction: clicked()
    Accessible.onToggleAction: clicked()
    onClicked: row.chosen(row.index)
    // A row reached by Tab scrolls into view.
    onActiveFocusChanged: if (activeFocus && ListView.view) ListView.view.positionViewAtIndex(index, ListView.Contain)
    FocusRing { cornerRadius: row.isServer ? 0 : AppTheme.cardRadius; anchors.topMargin: row.topInset }

    background: Rectangle {
        radius: row.isServer ? 0 : AppTheme.cardRadius
        color: row.highlighted ? AppTheme.alpha(row.good, 0.08)
                               : AppTheme.card
        border.width: row.isServer ? 0 : row.highlighted ? 1.5 : AppTheme.borderWidth
        border.color: row.highlighted ? row.good : AppTheme.outlineVariant
    }

    contentItem: RowLayout {
        spacing: 10
        // Flag, or a grey tile where the build has none.
        Rectangle {
            visible: !row.isServer
            implicitWidth: 26
            implicitHeight: 18
            radius: 3
            color: AppTheme.outlineVariant
            clip: true
            Image {
                anchors.fill: parent
                visible: row.flag.length > 0
                source: row.flag
                sourceSize: Qt.size(52, 36)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: true
            }
            // A flag with a white field (Japan) keeps its edge on a white card.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: AppTheme.clear
                border.width: AppTheme.borderWidth
                border.color: AppTheme.outlineVariant
            }
        }
        Rectangle {
            visible: row.isServer
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: AppTheme.tones[row.scoreTone]
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // The name, cut with an ellipsis when space is short, then the code.
            Item {
                Layout.fillWidth: true
                implicitHeight: titleText.implicitHeight
                Label {
                    id: titleText
                    textFormat: Text.PlainText
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (codeText.visible ? codeText.implicitWidth + 6 : 0))
                    text: row.title
                    horizontalAlignment: Text.AlignLeft
                    font.weight: row.isServer ? Font.Normal : Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Label {
                    id: codeText
                    textFormat: Text.PlainText
                    anchors.left: titleText.right
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !row.isServer
                    text: row.codeLabel
                    font.pixelSize: 11
                    color: AppTheme.onSurfaceVariant
                }
            }
            RowLayout {
                spacing: 6
                Rectangle {
                    visible: !row.isServer
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: AppTheme.tones[row.scoreTone]
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: row.isServer
                    text: row.isServer ? row.subtitle : row.nodeText
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: 12
                    color: AppTheme.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                PingChip {
                    objectName: row.objectName + "-ping"
                    visible: row.hasPing && !row.isServer
                    text: row.pingText
                    tone: row.pingTone
                }
            }
        }
        PingChip {
            objectName: row.objectName + "-ping"
            visible: row.hasPing && row.isServer
            text: row.pingText
            tone: row.pingTone
        }
        Icon {
            visible: row.picked
            name: "check_circle"
            size: row.isServer ? 16 : 18
            color: row.good
        }
        AppIconButton {
            objectName: "routes-expand-" + row.code
            visible: row.expandable
            iconName: row.expanded ? "expand_less" : "expand_more"
            // Says what it opens: the country's servers.
            tip: row.title + ", " + row.nodeText
            onClicked: row.toggledOpen(row.index)
        }
    }
}
