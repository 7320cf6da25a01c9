// The colours QML reads: a theme change fades to the new theme's colours
// within its duration, nothing runs while the theme stays, and a change in
// the middle of a fade starts from the colours on screen.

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
        QCOMPARE(palette.tone(Tone::Bad), palette.error());
        QCOMPARE(palette.tone(Tone::Good), palette.good());
        QCOMPARE(palette.tone(Tone::Warn), palette.warn());
        QCOMPARE(palette.tone(Tone::Muted), palette.onSurfaceVariant());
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
