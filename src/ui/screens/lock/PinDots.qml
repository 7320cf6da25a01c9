import QtQuick
import QtQuick.Controls
import Tarvex

// Six dots, as many filled as digits are typed; shifted aside while `shake`.
Item {
    id: dots
    property int count: 0
    property int total: 6
    property bool shake: false
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Indicator
    Accessible.name: count + " / " + total

    Row {
        id: row
        x: dots.shake ? 8 : 0
        Behavior on x { NumberAnimation { duration: 100 } }
        LayoutMirroring.enabled: false
        Repeater {
            model: dots.total
            delegate: Item {
                required property int index
                width: 14 + 12
                height: 14
                Rectangle {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    radius: 7
                    border.width: 1.5
                    border.color: AppTheme.outline
                    color: index < dots.count ? AppTheme.primary : AppTheme.windowBackground
                    Behavior on color { ColorAnimation { duration: 120 } }
                }
            }
        }
    }
}
