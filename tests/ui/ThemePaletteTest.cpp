// The colours QML reads: a theme change fades to the new theme's colours
// within its duration, nothing runs while the theme stays, and a change in
// the middle of a fade starts from the colours on screen; and what each tone
// looks like in both themes.

#include "fakes/FakeAppsThemeReader.h"

#include "appearance/ThemeProvider.h"
#include "platform/PreferenceStore.h"
#include "platform/WindowChannel.h"
#include "ui/ThemePalette.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace std::chrono_literals;

namespace {

struct Rig {
    PreferenceStore prefs; // in memory
    test::FakeAppsThemeReader reader;
    NoOpWindowChannel window;
    ThemeProvider provider{prefs, reader, window, 1h};
};

// Within one step of 8 bits per channel.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
        && std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

} // namespace

class ThemePaletteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idleDrawsNothing()
    {
        Rig rig;
        rig.provider.setMode(ThemeProvider::Mode::Light);
        ThemePalette palette(&rig.provider, 80ms);
        QSignalSpy changed(&palette, &ThemePalette::changed);
        QVERIFY(!palette.fading());
        QTest::qWait(150);
        QCOMPARE(changed.count(), 0);
        // Setting the mode in effect again changes nothing either.
        rig.provider.setMode(ThemeProvider::Mode::Light);
        QVERIFY(!palette.fading());
        QCOMPARE(changed.count(), 0);
    }

    void fadesToTheNewTheme()
    {
        Rig rig;
        rig.provider.setMode(ThemeProvider::Mode::Light);
        ThemePalette palette(&rig.provider, 80ms);
        const Theme light = rig.provider.lightTheme();
        const Theme dark = rig.provider.darkTheme();
        QVERIFY(near(palette.card(), light.card));
        QVERIFY(!palette.dark());

        rig.provider.setMode(ThemeProvider::Mode::Dark);
        QVERIFY(palette.fading());
        QVERIFY(palette.dark()); // the look of the stock controls switches at once
        QTRY_VERIFY_WITH_TIMEOUT(!palette.fading(), 1000);
        for (auto [shown, wanted] : {std::pair{palette.card(), dark.card},
                                     std::pair{palette.windowBackground(), dark.windowBackground},
                                     std::pair{palette.onSurface(), dark.onSurface},
                                     std::pair{palette.error(), dark.error},
                                     std::pair{palette.selectedBackground(), dark.selectedBackground}})
            QVERIFY2(near(shown, wanted), qPrintable(shown.name(QColor::HexArgb) + " != " + wanted.name(QColor::HexArgb)));
        // The tones follow the fade, as QML reads them.
        QCOMPARE(palette.tones().value(Tone::Bad).value<QColor>(), palette.error());
        QCOMPARE(palette.tones().value(Tone::Good).value<QColor>(), palette.good());
        QCOMPARE(palette.tones().value(Tone::Warn).value<QColor>(), palette.warn());
        QCOMPARE(palette.tones().value(Tone::Muted).value<QColor>(), palette.onSurfaceVariant());
        QCOMPARE(palette.toneTexts().value(Tone::Muted).value<QColor>(), palette.onSurfaceVariant());
    }

    // What each tone looks like in each theme, as the screens show it: the
    // connection screens' green and amber marks, the error colour, the muted
    // text; the darker text shades of the light theme; the banner strips'
    // tints; the message bubbles' cards.
    void toneMapping_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("onContainer");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("onSurface");
        QTest::newRow("light, Muted") << false << int(Tone::Muted) << "#ff555568" << "#ff555568" << "#1f555568" << "#ff555568" << "#ffffffff" << "#ff1a1a2e";
        QTest::newRow("light, Good") << false << int(Tone::Good) << "#ff00e676" << "#ff006936" << "#2400e676" << "#ff006936" << "#1a00e676" << "#ff006936";
        QTest::newRow("light, Warn") << false << int(Tone::Warn) << "#ffffc107" << "#ff8a6804" << "#24ffc107" << "#ff8a6804" << "#1fffc107" << "#ff8a6804";
        QTest::newRow("light, Bad") << false << int(Tone::Bad) << "#ffd32f2f" << "#ffd32f2f" << "#d9d32f2f" << "#ffffffff" << "#1fd32f2f" << "#ffd32f2f";
        QTest::newRow("light, Accent") << false << int(Tone::Accent) << "#ff00e676" << "#ff00e676" << "#1a00e676" << "#ff00e676" << "#1a00e676" << "#ff00e676";
        QTest::newRow("light, News") << false << int(Tone::News) << "#ff448aff" << "#ff448aff" << "#29448aff" << "#ff1a1a2e" << "#1f448aff" << "#ff448aff";
        QTest::newRow("light, Settled") << false << int(Tone::Settled) << "#ffff8f00" << "#ffff8f00" << "#24ff8f00" << "#ffff8f00" << "#1fffc107" << "#ffff8f00";
        QTest::newRow("dark, Muted") << true << int(Tone::Muted) << "#ff8e8e9e" << "#ff8e8e9e" << "#1f8e8e9e" << "#ff8e8e9e" << "#ff222236" << "#ffe8e8eb";
        QTest::newRow("dark, Good") << true << int(Tone::Good) << "#ff00e676" << "#ff00e676" << "#2400e676" << "#ff00e676" << "#ff0d2818" << "#ff00e676";
        QTest::newRow("dark, Warn") << true << int(Tone::Warn) << "#ffffc107" << "#ffffc107" << "#24ffc107" << "#ffffc107" << "#26ff8f00" << "#ffffc107";
        QTest::newRow("dark, Bad") << true << int(Tone::Bad) << "#ffff5252" << "#ffff5252" << "#d9ff5252" << "#ffffffff" << "#1fff5252" << "#ffff5252";
        QTest::newRow("dark, Accent") << true << int(Tone::Accent) << "#ff00e676" << "#ff00e676" << "#1a00e676" << "#ff00e676" << "#ff0d2818" << "#ff00e676";
        QTest::newRow("dark, News") << true << int(Tone::News) << "#ff448aff" << "#ff448aff" << "#29448aff" << "#ffe8e8eb" << "#1f448aff" << "#ff448aff";
        QTest::newRow("dark, Settled") << true << int(Tone::Settled) << "#ffffc107" << "#ffffc107" << "#24ffc107" << "#ffffc107" << "#26ff8f00" << "#ffffc107";
        QTest::newRow("light, unknown value") << false << 99 << "#ff555568" << "#ff555568" << "#1f555568" << "#ff555568" << "#ffffffff" << "#ff1a1a2e";
    }
    void toneMapping()
    {
        QFETCH(bool, dark);
        QFETCH(int, tone);
        Rig rig;
        rig.provider.setMode(dark ? ThemeProvider::Mode::Dark : ThemeProvider::Mode::Light);
        ThemePalette palette(&rig.provider, 80ms);
        QCOMPARE(palette.dark(), dark);
        const auto hex = [](const QColor& c) { return c.name(QColor::HexArgb); };
        const ThemePalette::ToneColours c = palette.toneColours(tone);
        QTEST(hex(c.mark), "mark");
        QTEST(hex(c.text), "text");
        QTEST(hex(c.container), "container");
        QTEST(hex(c.onContainer), "onContainer");
        QTEST(hex(c.surface), "surface");
        QTEST(hex(c.onSurface), "onSurface");
        // QML reads the same through the lists, one entry per tone.
        if (tone <= Tone::Settled) {
            const auto at = [tone](const QVariantList& list) { return list.value(tone).value<QColor>(); };
            QCOMPARE(at(palette.tones()), c.mark);
            QCOMPARE(at(palette.toneTexts()), c.text);
            QCOMPARE(at(palette.toneContainers()), c.container);
            QCOMPARE(at(palette.onToneContainers()), c.onContainer);
            QCOMPARE(at(palette.toneSurfaces()), c.surface);
            QCOMPARE(at(palette.onToneSurfaces()), c.onSurface);
        }
    }

    void aChangeDuringAFadeStartsFromTheScreen()
    {
        Rig rig;
        rig.provider.setMode(ThemeProvider::Mode::Light);
        ThemePalette palette(&rig.provider, 400ms);
        const Theme light = rig.provider.lightTheme();
        const Theme dark = rig.provider.darkTheme();
        rig.provider.setMode(ThemeProvider::Mode::Dark);
        QTRY_VERIFY(!near(palette.windowBackground(), light.windowBackground));
        QVERIFY(palette.fading());
        const QColor onScreen = palette.windowBackground();
        QVERIFY(!near(onScreen, dark.windowBackground));

        // Back to light half-way: no jump to either end.
        rig.provider.setMode(ThemeProvider::Mode::Light);
        QVERIFY(near(palette.windowBackground(), onScreen));
        QVERIFY(palette.fading());
        QTRY_VERIFY_WITH_TIMEOUT(!palette.fading(), 2000);
        QVERIFY(near(palette.windowBackground(), light.windowBackground));
    }
};

QTEST_GUILESS_MAIN(ThemePaletteTest)
#include "ThemePaletteTest.moc"
