/*
 * Checks how a stored theme choice and the Windows apps theme combine into the effective mode and
 * the title-bar colour, and also covers the palettes and the language choice. The theme tests
 * share a fixture in which a fake reader supplies the answer to each read and a recording window
 * keeps the title-bar calls. The provider exists only after start(), so preferences and answers
 * that should count at construction must be set before it. Tests that follow later reads use a 20
 * ms interval and wait with the QTRY macros, while the others pass one hour. The language tests
 * hand one preference store from provider to provider to show what is kept.
 */
#include "appearance/LocaleProvider.h"
#include "appearance/Theme.h"
#include "appearance/ThemeProvider.h"
#include "fakes/FakeAppsThemeReader.h"
#include "platform/PreferenceStore.h"
#include "platform/WindowChannel.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace tarvex;
using namespace std::chrono_literals;
using Mode = ThemeProvider::Mode;
using Brightness = ThemeProvider::Brightness;

namespace {

// Contrast ratio of two opaque colours, 1 to 21 (the usual relative-luminance formula).
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB gamma curve: very dark channel values lie on a straight line, the rest
        // on a power curve. The input must be in 0 to 1, which redF and its siblings deliver.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant, and 0.05
    // keeps the divisor above zero. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and two
    // equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Keeps every title-bar call.
class RecordingWindowChannel final : public WindowChannel {
public:
    void setDarkTitleBar(bool dark) override { calls_.push_back(dark); }
    const QList<bool>& calls() const { return calls_; }

private:
    QList<bool> calls_;
};

// The provider works on the three members above it, so it is declared last: members are destroyed
// in reverse order, and it goes before what it uses.
struct ThemeFixture {
    PreferenceStore prefs;
    test::FakeAppsThemeReader reader;
    RecordingWindowChannel window;
    std::unique_ptr<ThemeProvider> theme;

    // May be called again to imitate a restart on the same preferences. The new provider is built
    // before the old one is destroyed, so both exist for a moment.
    void start(std::chrono::milliseconds interval = 20ms)
    {
        theme = std::make_unique<ThemeProvider>(prefs, reader, window, interval);
    }
};

} // namespace

class AppearanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void systemModeFollowsTheAppsTheme()
    {
        ThemeFixture rig;
        rig.reader.answer = AppsThemeRead::value(AppsTheme::Dark);
        rig.start();
        // The first read is made at construction.
        QCOMPARE(rig.theme->mode(), Mode::System);
        QCOMPARE(rig.theme->windowsBrightness(), Brightness::Dark);
        QCOMPARE(rig.theme->effectiveMode(), Mode::Dark);
        QCOMPARE(rig.window.calls(), QList<bool>{true});
        // Windows switches to light apps: the next read follows.
        QSignalSpy changed(rig.theme.get(), &ThemeProvider::changed);
        rig.reader.answer = AppsThemeRead::value(AppsTheme::Light);
        // QTRY_COMPARE keeps the event loop running while it waits, which lets the timed read
        // happen. A plain QCOMPARE would still see Dark here.
        QTRY_COMPARE(rig.theme->effectiveMode(), Mode::Light);
        QCOMPARE(rig.window.calls().last(), false);
        QCOMPARE(changed.count(), 1);
        // An unchanged read notifies no one but sets the title bar again.
        const int calls = rig.window.calls().size();
        // Asks for at least two more calls, so the repeated setting is seen as a steady habit and
        // not as one late call.
        QTRY_VERIFY(rig.window.calls().size() > calls + 1);
        QCOMPARE(changed.count(), 1);
    }

    void chosenModeWinsOverTheAppsTheme()
    {
        ThemeFixture rig;
        rig.prefs.setString("theme_mode", "light");
        rig.reader.answer = AppsThemeRead::value(AppsTheme::Dark);
        rig.start();
        QCOMPARE(rig.theme->effectiveMode(), Mode::Light);
        // Three calls cover the one at construction and at least two later ones, so a dark answer
        // from the reader had the chance to show up in the list and did not.
        QTRY_VERIFY(rig.window.calls().size() >= 3);
        QVERIFY(!rig.window.calls().contains(true));
    }

    void unreadableSettingKeepsWhatIsKnown()
    {
        ThemeFixture rig;
        rig.reader.answer = AppsThemeRead::noValue();
        rig.start();
        // Before any successful read: system stays system and the title bar is left alone.
        QCOMPARE(rig.theme->effectiveMode(), Mode::System);
        QVERIFY(rig.window.calls().isEmpty());

        rig.reader.answer = AppsThemeRead::value(AppsTheme::Dark);
        QTRY_COMPARE(rig.theme->windowsBrightness(), Brightness::Dark);
        rig.reader.answer = AppsThemeRead::noValue();
        int reads = rig.reader.reads;
        // Two further reads without a value must pass before the check, otherwise Dark could
        // remain just because nothing had been read yet.
        QTRY_VERIFY(rig.reader.reads > reads + 1);
        QCOMPARE(rig.theme->windowsBrightness(), Brightness::Dark);

        // Must be registered before the failing answer is set. Qt Test also fails the test if the
        // expected warning never arrives, so this line checks the wording as well.
        QTest::ignoreMessage(QtWarningMsg, "ThemeProvider: reg query AppsUseLightTheme failed: access denied");
        rig.reader.answer = AppsThemeRead::failed("access denied");
        reads = rig.reader.reads;
        QTRY_VERIFY(rig.reader.reads > reads);
        // One ignoreMessage call covers one message, so the failing answer is withdrawn as soon as
        // a read has been counted.
        rig.reader.answer = AppsThemeRead::noValue();
        QCOMPARE(rig.theme->windowsBrightness(), Brightness::Dark);

        // A value that is neither light nor dark makes the theme unknown again.
        rig.reader.answer = AppsThemeRead::value(AppsTheme::None);
        QTRY_COMPARE(rig.theme->windowsBrightness(), Brightness::None);
        QCOMPARE(rig.theme->effectiveMode(), Mode::System);
    }

    void storedMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Mode>("mode");
        QTest::newRow("light") << "light" << Mode::Light;
        QTest::newRow("dark") << "dark" << Mode::Dark;
        // The stored word is matched with its case: "Dark" is not "dark" and falls back to System.
        QTest::newRow("unknown") << "Dark" << Mode::System;
        // A null string stands for no stored key at all, and the test then skips writing the
        // preference.
        QTest::newRow("absent") << QString() << Mode::System;
    }
    void storedMode()
    {
        QFETCH(QString, stored);
        QFETCH(Mode, mode);
        ThemeFixture rig;
        if (!stored.isNull())
            rig.prefs.setString("theme_mode", stored);
        // With an hour between reads only the one at construction takes place, so the list of
        // title-bar calls can be compared exactly.
        rig.start(1h);
        QCOMPARE(rig.theme->mode(), mode);
        // The title bar matches a chosen mode from the start.
        if (mode != Mode::System)
            QCOMPARE(rig.window.calls(), QList<bool>{mode == Mode::Dark});
    }

    void setModeStoresTheChoice()
    {
        ThemeFixture rig;
        rig.start(1h);
        QSignalSpy changed(rig.theme.get(), &ThemeProvider::changed);
        QVERIFY(rig.theme->setMode(Mode::Dark));
        QCOMPARE(rig.prefs.getString("theme_mode"), std::optional<QString>("dark"));
        QCOMPARE(rig.window.calls(), QList<bool>{true});
        QVERIFY(rig.theme->setMode(Mode::Light));
        QCOMPARE(rig.prefs.getString("theme_mode"), std::optional<QString>("light"));
        QVERIFY(rig.theme->setMode(Mode::System));
        // System is stored as the absence of the key, not as a word of its own, which is also what
        // a first start finds.
        QVERIFY(!rig.prefs.contains("theme_mode"));
        QCOMPARE(changed.count(), 3);
        // Without a known apps theme, choosing system leaves the title bar as it was.
        QCOMPARE(rig.window.calls(), QList<bool>({true, false}));
        // A fresh provider on the same store shows that the removed key reads back as System.
        rig.start(1h);
        QCOMPARE(rig.theme->mode(), Mode::System);
    }

    void themeColours()
    {
        const Theme dark = tarvexDarkTheme();
        const Theme light = tarvexLightTheme();
        QVERIFY(dark.dark && !light.dark);
        // The values are in the order alpha, red, green, blue, so a leading FF means fully opaque.
        QCOMPARE(dark.primary.rgba(), 0xFF00E676u);
        QCOMPARE(dark.windowBackground.rgba(), 0xFF12121Fu);
        QCOMPARE(light.windowBackground.rgba(), 0xFFF5F5F7u);
        // The light theme's colours that carry text are deep enough to read
        // (the contrast table of the palette test checks every pair).
        QCOMPARE(light.primary.rgba(), 0xFF006B35u);
        QCOMPARE(light.secondary.rgba(), 0xFF8A4B00u);
        QCOMPARE(light.error.rgba(), 0xFFB3261Eu);
        QCOMPARE(light.good.rgba(), 0xFF00E676u);
        // Colours at a fraction of full opacity.
        QCOMPARE(light.primaryContainer.rgba(), 0x1A00E676u);
        // The top byte carries the opacity: 0x1F is 31 of 255, about 12%, 0x26 is 38, about 15%,
        // and 0x4D is 77, about 30%.
        QCOMPARE(light.secondaryContainer.rgba(), 0x1FFFC107u);
        QCOMPARE(dark.secondaryContainer.rgba(), 0x26FF8F00u);
        QCOMPARE(light.shadow.rgba(), 0x1F000000u);
        QCOMPARE(dark.switchTrackSelected.rgba(), 0x4D00E676u);
        QCOMPARE(dark.selectedBackground.rgba(), 0x1F00E676u);
        // Cards and fields.
        QCOMPARE(dark.card, dark.fieldFill);
        QCOMPARE(light.card.rgba(), 0xFFFFFFFFu);
        QCOMPARE(light.fieldFill.rgba(), 0xFFF5F5F7u);
        QCOMPARE(light.noticeBackground.rgba(), 0xFF1A1A2Eu);
        // The highest surface container is the surface.
        QCOMPARE(dark.surfaceContainerHighest, dark.surface);
        QCOMPARE(light.surfaceContainerHighest, light.surface);
        QCOMPARE(dark.fontFamily, QStringLiteral("Inter"));
    }

    // The good and warning tones as text stay readable on cards and on the
    // window in both themes (the raw tones are too pale on the light one).
    void toneTextsAreReadable()
    {
        for (const Theme& theme : {tarvexDarkTheme(), tarvexLightTheme()}) {
            for (const QColor& text : {theme.goodText, theme.warnText}) {
                for (const QColor& ground : {theme.card, theme.windowBackground}) {
                    // 4.5 is the usual minimum contrast for text of normal size. The message names
                    // both colours and the theme, since the loops run through eight combinations
                    // under one test name.
                    QVERIFY2(contrast(text, ground) >= 4.5,
                             qPrintable(QStringLiteral("%1 on %2 (%3): %4").arg(text.name(), ground.name(),
                                 theme.dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(contrast(text, ground))));
                }
            }
        }
        QVERIFY(contrast(tarvexLightTheme().warn, tarvexLightTheme().card) < 4.5); // why the light theme needs its own
    }

    void qmlReadsTheThemes()
    {
        ThemeFixture rig;
        rig.start(1h);
        QJSEngine engine;
        // The fixture's unique_ptr owns the provider. An object without a parent that is wrapped
        // by newQObject would otherwise belong to the script engine, and its garbage collector
        // could delete it a second time.
        QJSEngine::setObjectOwnership(rig.theme.get(), QJSEngine::CppOwnership);
        engine.globalObject().setProperty("theme", engine.newQObject(rig.theme.get()));
        QCOMPARE(engine.evaluate("theme.darkTheme.cardRadius").toInt(), 14);
        QCOMPARE(engine.evaluate("theme.lightTheme.fontFamily").toString(), QStringLiteral("Inter"));
        QCOMPARE(engine.evaluate("theme.darkTheme.primary").toVariant().value<QColor>(), QColor(0x00, 0xE6, 0x76));
        // The enum reaches the script as a plain number, hence the cast on the expected side.
        QCOMPARE(engine.evaluate("theme.mode").toInt(), int(Mode::System));
        // Forces a collection while the provider is still in use by the fixture, which puts the
        // ownership set above to the test.
        engine.collectGarbage();
    }

    void localeChoice()
    {
        PreferenceStore prefs;
        {
            LocaleProvider locale(prefs);
            QSignalSpy changed(&locale, &LocaleProvider::changed);
            locale.load();
            // load() announces a change even when nothing is stored and the language stays with
            // the system.
            QCOMPARE(changed.count(), 1);
            QVERIFY(locale.followsSystem());
            QCOMPARE(locale.currentDisplayName(), QStringLiteral("System"));
            QVERIFY(locale.setLocale(QStringLiteral("fa")));
            QCOMPARE(prefs.getString("locale"), std::optional<QString>("fa"));
            QCOMPARE(locale.currentDisplayName(), QString::fromUtf8("فارسی"));
        }
        {
            // A new provider on the same store sees the choice only through what setLocale wrote.
            LocaleProvider locale(prefs);
            locale.load();
            QCOMPARE(locale.locale(), std::optional<QString>("fa"));
            QSignalSpy changed(&locale, &LocaleProvider::changed);
            // A null code means following the system again, and it removes the key just as the
            // theme does for System.
            QVERIFY(locale.setLocaleCode(QString()));
            QCOMPARE(changed.count(), 1);
            QVERIFY(!prefs.contains("locale"));
            QVERIFY(locale.followsSystem());
        }
        // A stored code that is not one of the five is used as it is.
        prefs.setString("locale", "de");
        LocaleProvider locale(prefs);
        locale.load();
        QCOMPARE(locale.localeCode(), QStringLiteral("de"));
        QCOMPARE(locale.currentDisplayName(), QStringLiteral("de"));
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QString() << "System";
        QTest::newRow("en") << "en" << "English";
        QTest::newRow("ru") << "ru" << QString::fromUtf8("Русский");
        QTest::newRow("zh") << "zh" << QString::fromUtf8("中文");
        QTest::newRow("fa") << "fa" << QString::fromUtf8("فارسی");
        QTest::newRow("kk") << "kk" << QString::fromUtf8("Қазақша");
        // A code without a known name is shown unchanged.
        QTest::newRow("other") << "pt_BR" << "pt_BR";
    }
    void displayNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        // The table cannot hold an empty optional directly, so a null string takes its place and
        // is turned into nullopt here.
        QCOMPARE(LocaleProvider::displayName(code.isNull() ? std::nullopt : std::optional<QString>(code)), name);
    }
};

QTEST_GUILESS_MAIN(AppearanceTest)
#include "AppearanceTest.moc"
