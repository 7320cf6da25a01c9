import QtQuick
import QtQuick.Controls
import Tarvex

// The PIN keypad: 1 to 9, then the fingerprint key (or an empty slot), 0
// and backspace. Keypads read left to right in every language.
Grid {
    id: pad
    property bool biometricKey: false
    signal digit(int value)
    signal backspace()
    signal biometric()
    columns: 3
    spacing: 12
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Repeater {
        model: 9
        delegate: PinKeyButton {
            required property int index
            objectName: "pinKey-" + (index + 1)
            text: String(index + 1)
            onClicked: pad.digit(index + 1)
        }
    }
    Item {
        width: 72
        height: 72
        PinKeyButton {
            objectName: "pinKey-biometric"
            anchors.fill: parent
            visible: pad.biometricKey
            iconName: "fingerprint"
            label: L10n.tr.lockBiometric
            onClicked: pad.biometric()
        }
    }
    PinKeyButton {
        objectName: "pinKey-0"
        text: "0"
        onClicked: pad.digit(0)
    }
    PinKeyButton {
        objectName: "pinKey-backspace"
        iconName: "backspace"
        label: L10n.tr.amDelete
        onClicked: pad.backspace()
    }
}
