import QtQuick
import QtTest
import TarvexL10nTest

TestCase {
    id: test
    name: "L10nBindings"

    property int devices: 22

    Text { id: power; text: L10n.tr.cnPowerLabel }
    Text { id: count; text: L10n.tr.deviceCountLabel(test.devices) }
    Text { id: step; text: L10n.tr.wizardStep(1, 5) }
    Item {
        id: mirrored
        LayoutMirroring.enabled: L10n.rightToLeft
        LayoutMirroring.childrenInherit: true
        Item { id: child }
    }

    function cleanup() {
        LanguageDriver.followHost()
        test.devices = 22
    }

    function test_bindingsRerenderOnLanguageChange() {
        compare(L10n.language, "en")
        compare(power.text, "Power")
        compare(count.text, "22 devices")
        compare(step.text, "Step 1 of 5")

        LanguageDriver.choose("ru")
        compare(power.text, "Питание")
        compare(count.text, "22 устройства")
        test.devices = 25
        compare(count.text, "25 устройств")

        LanguageDriver.choose("kk")
        compare(step.text, "1 / 5 қадам")

        LanguageDriver.followHost()
        compare(power.text, "Power")
        compare(count.text, "25 devices")
    }

    function test_persianMirrorsTheLayout() {
        verify(!child.LayoutMirroring.enabled)
        LanguageDriver.choose("fa")
        verify(L10n.rightToLeft)
        verify(child.LayoutMirroring.enabled)
        compare(L10n.tr.localeName, "fa")
        // Drawn as a right-to-left paragraph: the mark, then the catalogue's words.
        compare(L10n.tr.lockPolicy5m, "\u200fپس از ۵ دقیقه")
        LanguageDriver.choose("zh")
        verify(!child.LayoutMirroring.enabled)
    }
}
