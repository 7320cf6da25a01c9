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

#include <cmath>

using namespace tarvex;
using namespace std::chrono_literals;

namespace {

struct PaletteFixture {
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

// The colour seen where `top` (perhaps translucent) lies over the opaque `ground`.
QColor over(const QColor& top, const QColor& ground)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
                            float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio, 1 to 21, of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Body text, and large text or a control's edge.
constexpr double kBody = 4.5;
constexpr double kEdge = 3.0;

struct Pair {
    QString what;
    QColor fore, back;
    double least;
};

// Every pair of a text (or a control's edge) and what it is drawn on that
// the theme and the tones give the screens; a translucent fill is seen over
// the card and over the window, the two grounds the screens put it on.
QList<Pair> pairsOf(const Theme& t)
{
    QList<Pair> pairs;
    const auto add = [&](const QString& what, const QColor& fore, const QColor& back, double least) {
        if (back.alpha() == 255) {
            pairs.append({what, fore, back, least});
            return;
        }
        pairs.append({what + " over the card", over(fore, over(back, t.card)), over(back, t.card), least});
        pairs.append({what + " over the window", over(fore, over(back, t.windowBackground)),
                      over(back, t.windowBackground), least});
    };
    const QList<std::pair<QString, QColor>> grounds = {
        {"surface", t.surface}, {"card", t.card}, {"window", t.windowBackground}, {"field", t.fieldFill}};
    for (const auto& [name, ground] : grounds) {
        add("onSurface on " + name, t.onSurface, ground, kBody);
        add("onSurfaceVariant on " + name, t.onSurfaceVariant, ground, kBody);
        add("primary text on " + name, t.primary, ground, kBody);
        add("error text on " + name, t.error, ground, kBody);
        add("goodText on " + name, t.goodText, ground, kBody);
        add("warnText on " + name, t.warnText, ground, kBody);
        add("outline edge on " + name, t.outline, ground, kEdge);
        add("filled button's edge on " + name, t.primary, ground, kEdge);
        add("notice's edge on " + name, t.noticeBackground, ground, kEdge);
    }
    add("focused field's edge", t.primary, t.fieldFill, kEdge);
    add("onPrimary on primary", t.onPrimary, t.primary, kBody);
    add("onPrimary on primaryPressed", t.onPrimary, t.primaryPressed, kBody);
    add("onSecondary on secondary", t.onSecondary, t.secondary, kBody);
    add("onError on error", t.onError, t.error, kBody);
    add("onTertiary on tertiary", t.onTertiary, t.tertiary, kBody);
    add("onInverseSurface on inverseSurface", t.onInverseSurface, t.inverseSurface, kBody);
    add("noticeText on noticeBackground", t.noticeText, t.noticeBackground, kBody);
    add("onPrimaryContainer on primaryContainer", t.onPrimaryContainer, t.primaryContainer, kBody);
    add("onSecondaryContainer on secondaryContainer", t.onSecondaryContainer, t.secondaryContainer, kBody);
    add("primary on selectedBackground", t.primary, t.selectedBackground, kBody);
    add("onSurface on selectedBackground", t.onSurface, t.selectedBackground, kBody);
    // A disabled button is inert, yet its label still reads.
    add("disabled label on disabledContainer", t.onSurfaceVariant, t.disabledContainer, kEdge);
    // The filled strips and banners that draw their own fill, each with
    // what stands on it: the status strip over the tabs (failed: the error
    // fill; busy: the amber tint), the kill switch's warning and its two
    // buttons, a form's error banner. The connect screen's banner strips
    // are the tones' containers below.
    // The strip and the warning stand on the window alone.
    const QColor amberTint = over(ThemePalette::faded(t.warn, 0.12), t.windowBackground);
    add("status strip, failed: its label and dot", t.onError, t.error, kBody);
    add("status strip, busy: its label", t.onSurface, amberTint, kBody);
    add("kill-switch warning: its text", t.onSurface, amberTint, kBody);
    add("kill-switch warning: its icon", t.onSecondaryContainer, amberTint, kEdge);
    add("kill-switch warning: what it means", t.primary, amberTint, kBody);
    add("kill-switch warning: disable", t.error, amberTint, kBody);
    add("error banner: its text", t.error, ThemePalette::faded(t.error, 0.12), kBody);
    const QColor greenTint = over(ThemePalette::faded(t.good, 0.10), t.windowBackground);
    add("invite chip: its text", t.onSurface, greenTint, kBody);
    add("invite chip: its icons", t.goodText, greenTint, kEdge);
    // Dividers, a card's edge and the outlined choices show on every ground.
    for (const auto& [name, ground] : grounds)
        add("divider on " + name, t.outlineVariant, ground, 1.3);
    for (int tone = Tone::Muted; tone <= Tone::Settled; ++tone) {
        const ThemePalette::ToneColours c = ThemePalette::toneColours(t, tone);
        const QString name = QStringLiteral("tone ") + QString::number(tone);
        add(name + " text on card", c.text, t.card, kBody);
        add(name + " text on window", c.text, t.windowBackground, kBody);
        add(name + " onContainer on container", c.onContainer, c.container, kBody);
        add(name + " onSurface on surface", c.onSurface, c.surface, kBody);
        add(name + " mark on card", c.mark, t.card, 1.0); // a mark beside its text carries no words
    }
    return pairs;
}

} // namespace

class ThemePaletteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idleDrawsNothing()
    {
        PaletteFixture rig;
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
        PaletteFixture rig;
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
        QTest::newRow("light, Warn") << false << int(Tone::Warn) << "#ffffc107" << "#ff7a5c00" << "#24ffc107" << "#ff7a5c00" << "#1fffc107" << "#ff7a5c00";
        QTest::newRow("light, Bad") << false << int(Tone::Bad) << "#ffb3261e" << "#ffb3261e" << "#ffb3261e" << "#ffffffff" << "#1fb3261e" << "#ffb3261e";
        QTest::newRow("light, Accent") << false << int(Tone::Accent) << "#ff006b35" << "#ff006b35" << "#1a006b35" << "#ff006b35" << "#1a00e676" << "#ff006b35";
        QTest::newRow("light, News") << false << int(Tone::News) << "#ff1e4fd8" << "#ff1e4fd8" << "#291e4fd8" << "#ff1a1a2e" << "#1f1e4fd8" << "#ff1e4fd8";
        QTest::newRow("light, Settled") << false << int(Tone::Settled) << "#ff8a4b00" << "#ff8a4b00" << "#248a4b00" << "#ff8a4b00" << "#1fffc107" << "#ff8a4b00";
        QTest::newRow("dark, Muted") << true << int(Tone::Muted) << "#ffa0a0b0" << "#ffa0a0b0" << "#1fa0a0b0" << "#ffa0a0b0" << "#ff222236" << "#ffe8e8eb";
        QTest::newRow("dark, Good") << true << int(Tone::Good) << "#ff00e676" << "#ff00e676" << "#2400e676" << "#ff00e676" << "#ff0d2818" << "#ff00e676";
        QTest::newRow("dark, Warn") << true << int(Tone::Warn) << "#ffffc107" << "#ffffc107" << "#24ffc107" << "#ffffc107" << "#26ff8f00" << "#ffffc107";
        QTest::newRow("dark, Bad") << true << int(Tone::Bad) << "#ffff6e6e" << "#ffff6e6e" << "#ffff6e6e" << "#ff12121f" << "#1fff6e6e" << "#ffff6e6e";
        QTest::newRow("dark, Accent") << true << int(Tone::Accent) << "#ff00e676" << "#ff00e676" << "#1a00e676" << "#ff00e676" << "#ff0d2818" << "#ff00e676";
        QTest::newRow("dark, News") << true << int(Tone::News) << "#ff6ea0ff" << "#ff6ea0ff" << "#296ea0ff" << "#ffe8e8eb" << "#1f6ea0ff" << "#ff6ea0ff";
        QTest::newRow("dark, Settled") << true << int(Tone::Settled) << "#ffffc107" << "#ffffc107" << "#24ffc107" << "#ffffc107" << "#26ff8f00" << "#ffffc107";
        QTest::newRow("light, unknown value") << false << 99 << "#ff555568" << "#ff555568" << "#1f555568" << "#ff555568" << "#ffffffff" << "#ff1a1a2e";
    }
    void toneMapping()
    {
        QFETCH(bool, dark);
        QFETCH(int, tone);
        PaletteFixture rig;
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

    // Every text and edge of both themes reads at WCAG AA, so a new colour
    // or tone that does not cannot land.
    void everyPairReadsAtAA()
    {
        QStringList failures;
        int checked = 0;
        for (const Theme& theme : {tarvexLightTheme(), tarvexDarkTheme()}) {
            for (const Pair& p : pairsOf(theme)) {
                ++checked;
                const double ratio = contrast(p.fore, p.back);
                if (ratio + 1e-9 < p.least)
                    failures << QStringLiteral("%1 (%2): %3 on %4 is %5:1, wants %6:1")
                                    .arg(p.what, theme.dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                         p.fore.name(), p.back.name())
                                    .arg(ratio, 0, 'f', 2)
                                    .arg(p.least);
            }
        }
        QVERIFY(checked > 100);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // The formula itself: black on white is 21:1, a colour on itself 1:1,
        // and the bright green under white stays under 2:1 (why the light
        // theme takes a deeper primary).
        QCOMPARE(qRound(contrast(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(contrast(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0);
        QVERIFY(contrast(Qt::white, QColor(0x00, 0xE6, 0x76)) < 2.0);
    }

    void aChangeDuringAFadeStartsFromTheScreen()
    {
        PaletteFixture rig;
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
