// The main window as a user resizes it: the page shown and the tab marked
// stay in step in both layouts and across every resize, and the status strip
// stands above the other tabs' pages, never on the connect screen. With
// TARVEX_SCREENSHOT_DIR set it also saves the sign-in and connected screens
// in every language, light and dark.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include "appearance/LocaleProvider.h"
#include "engine/TarvexFFI.h"
#include "appearance/ThemeProvider.h"
#include "l10n/AppLocalizations.h"
#include "l10n/Bidi.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"

#include <QQmlComponent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <cmath>
#include <optional>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The page each tab shows, by objectName.
const QStringList kPages = {QStringLiteral("connectScreen"), QStringLiteral("routesScreen"),
                            QStringLiteral("accountScreen"), QStringLiteral("settingsScreen")};

constexpr QSize kWide(1024, 720);
constexpr QSize kNarrow(480, 800);

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    TunnelProvider* tunnel() const { return app->root->tunnel(); }
    QQuickItem* item(const QString& name) const { return app->find(name); }

    int currentTab() const
    {
        QQuickItem* main = item(QStringLiteral("mainScreen"));
        return main ? main->property("currentTab").toInt() : -1;
    }

    // The page on screen: shown and lying within the window (the narrow
    // layout's page view keeps its pages side by side).
    QString pageOnScreen() const
    {
        for (const QString& name : kPages) {
            QQuickItem* page = item(name);
            if (!page || page->width() <= 0)
                continue;
            const QPointF centre = page->mapToScene(QPointF(page->width() / 2, page->height() / 2));
            if (centre.x() > 0 && centre.x() < app->window()->width())
                return name;
        }
        return {};
    }

    // The destination marked as selected in the rail or the bottom bar.
    int markedTab(bool wide) const
    {
        int marked = -1;
        for (int i = 0; i < kPages.size(); ++i) {
            QQuickItem* dest = item((wide ? QStringLiteral("navRail-") : QStringLiteral("navBar-")) + QString::number(i));
            if (dest && dest->property("checked").toBool()) {
                if (marked >= 0)
                    return -2; // two marked
                marked = i;
            }
        }
        return marked;
    }

    bool resize(QSize size)
    {
        const bool wide = size.width() >= 720 && std::min(size.width(), size.height()) >= 600;
        return app->resize(size) && AppFixture::waitUntil([&] {
            QQuickItem* main = item(QStringLiteral("mainScreen"));
            return !main || main->property("wide").toBool() == wide;
        });
    }

    // Page, mark and tab agree on `tab`.
    bool inStep(int tab, bool wide)
    {
        const bool ok = AppFixture::waitUntil(
            [&] { return currentTab() == tab && markedTab(wide) == tab && pageOnScreen() == kPages[tab]; }, 5000);
        if (!ok)
            qWarning().noquote() << "tab" << currentTab() << "pages at"
                                 << (app->find(QStringLiteral("mainPages")) ? app->find(QStringLiteral("mainPages"))->property("currentIndex").toInt() : -1)
                                 << "marked" << markedTab(wide) << "page" << pageOnScreen()
                                 << "expected" << tab << (wide ? "wide" : "narrow");
        return ok;
    }

    bool stripShown() const { return item(QStringLiteral("connectionStatusBar")) != nullptr; }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
    }
    void cleanup()
    {
        EngineStandin::release();
        if (app)
            AppFixture::waitUntil([&] { return tunnel()->state() != TunnelState::Connecting; }, 5000);
        EngineStandin::unscript();
        app.reset();
    }

    // The stand-in engine tunnels nothing: a window that runs on it says so
    // in its title. Without it (the service's engine, or none) the title is plain.
    void theTitleSaysWhenTheEngineIsTheStandin()
    {
        QCOMPARE(app->window()->title(), QStringLiteral("Tarvex — stand-in engine"));
        app.reset();
        QTemporaryDir noEngine;
        const TarvexFFI::Location before = TarvexFFI::location();
        const auto restore = qScopeGuard([&] { TarvexFFI::setLocation(before); });
        // The engine goes once the fixture has set the stand-in up, before the root is made.
        app = std::make_unique<AppFixture>(std::function<void(BackendFixture&)>(), [&](Root::Options&) {
            TarvexFFI::setLocation({noEngine.path(), TarvexFFI::platformFileName(), QString()});
        });
        QVERIFY(app->ready());
        QCOMPARE(app->window()->title(), QStringLiteral("Tarvex"));
        // Without an engine the window works, and a connect fails saying
        // that the engine's library could not be loaded.
        QVERIFY(resize(kWide));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(pressOn(*app, QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Error; }));
        QVERIFY(pressOn(*app, QStringLiteral("navRail-3")));
        QVERIFY(app->waitForItem(QStringLiteral("statusBar-label")));
        const QString said = textOf(*app, QStringLiteral("statusBar-label"));
        QVERIFY2(said.contains(TarvexFFI::platformFileName()), qPrintable(said));
        photograph(*app, QStringLiteral("strip-no-engine"));
    }

    // Each tab chosen in one layout is the page and the mark of the other.
    void resizeKeepsPageAndTabInStep()
    {
        QVERIFY(resize(kWide));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(inStep(0, true));
        for (int tab = 0; tab < kPages.size(); ++tab) {
            // Chosen in the wide layout...
            QVERIFY(resize(kWide));
            QVERIFY(pressOn(*app, QStringLiteral("navRail-") + QString::number(tab)));
            QVERIFY2(inStep(tab, true), qPrintable(kPages[tab]));
            QVERIFY2(resize(kNarrow) && inStep(tab, false), qPrintable(kPages[tab]));
            QVERIFY2(resize(kWide) && inStep(tab, true), qPrintable(kPages[tab]));
            // ...and in the narrow one, where the page view is left on
            // another tab than the wide layout's next choice.
            const int other = (tab + 2) % kPages.size();
            QVERIFY(resize(kNarrow));
            QVERIFY(pressOn(*app, QStringLiteral("navBar-") + QString::number(other)));
            QVERIFY2(inStep(other, false), qPrintable(kPages[other]));
            QVERIFY2(resize(kWide) && inStep(other, true), qPrintable(kPages[other]));
            QVERIFY2(resize(kNarrow) && inStep(other, false), qPrintable(kPages[other]));
        }
    }

    // While a connect hangs: the strip over every tab but the connect screen,
    // in both layouts and after each resize.
    void statusStripNeverCoversTheConnectScreen()
    {
        QVERIFY(resize(kNarrow));
        QVERIFY(signInAsDemo(*app));
        EngineStandin::script("TarvexStartTunnel", {{"hang", true}});
        EngineStandin::script("TarvexStartDesktopVPN", {{"hang", true}});
        QVERIFY(pressOn(*app, QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connecting; }));
        for (int tab : {1, 0, 2, 0, 3}) {
            for (QSize size : {kNarrow, kWide, kNarrow}) {
                QVERIFY(resize(size));
                const bool wide = size == kWide;
                QVERIFY(pressOn(*app, (wide ? QStringLiteral("navRail-") : QStringLiteral("navBar-")) + QString::number(tab)));
                QVERIFY(inStep(tab, wide));
                QVERIFY2(AppFixture::waitUntil([&] { return stripShown() == (tab != 0); }, 3000),
                         qPrintable(kPages[tab]));
            }
            // A resize alone moves neither the page nor the strip.
            QVERIFY(resize(kWide) && inStep(tab, true));
            QCOMPARE(stripShown(), tab != 0);
        }
    }

    // What the client says itself in the strip follows the language (a stop
    // that could not be asked of the engine, seen from the settings tab).
    void stripSaysTheClientsOwnFailureInTheLanguage()
    {
        QVERIFY(resize(kWide));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(pressOn(*app, QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; }));
        QVERIFY(pressOn(*app, QStringLiteral("navRail-3")));
        QVERIFY(inStep(3, true));
        EngineStandin::script("TarvexStopTunnel", {{"reply", {{"null", true}}}});
        tunnel()->disconnectTunnel();
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Error; }));
        QVERIFY(app->waitForItem(QStringLiteral("statusBar-label")));
        const auto said = [&] { return textOf(*app, QStringLiteral("statusBar-label")); };
        QCOMPARE(said(), makeAppLocalizationsEn()->connectionErrorStopFailed());
        LocaleProvider* locale = SingletonSlot<LocaleProvider>::get();
        locale->setLocaleCode(QStringLiteral("fa"));
        QVERIFY(AppFixture::waitUntil([&] { return bidi::withoutMarks(said()) == makeAppLocalizationsFa()->connectionErrorStopFailed(); }));
        locale->setLocaleCode(QStringLiteral("en"));
        // The strip stands above the page, never over its title, in both layouts.
        const auto sceneRect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        for (const QSize size : {kWide, kNarrow}) {
            QVERIFY(layout::resizeTo(*app, size));
            QVERIFY(app->waitForItem(QStringLiteral("statusBar-label")) && app->waitForItem(QStringLiteral("settings-list")));
            const QRectF bar = sceneRect(app->find(QStringLiteral("statusBar-label"))->parentItem()->parentItem());
            const QRectF page = sceneRect(app->find(QStringLiteral("settings-list")));
            QVERIFY2(bar.bottom() <= page.top() + 0.5, qPrintable(layout::rectText(bar) + QStringLiteral(" over ") + layout::rectText(page)));
        }
        QVERIFY(layout::resizeTo(*app, kWide));
        photograph(*app, QStringLiteral("strip-stop-failed"));
        EngineStandin::unscript("TarvexStopTunnel");
        tunnel()->disconnectTunnel();
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Disconnected; }));
    }

    // Notices posted one right after the other are shown one after the
    // other, each whole: a new one never takes the place of one still
    // sliding in or out.
    void noticesPostedTogetherAreEachShown()
    {
        QVERIFY(resize(kWide));
        Notices::post(QStringLiteral("first"), 300);
        Notices::post(QStringLiteral("second"), 300);
        QCOMPARE(noticeText(*app), QStringLiteral("first"));
        // Still the first while it slides in and while it shows.
        QTest::qWait(150);
        QCOMPARE(noticeText(*app), QStringLiteral("first"));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("second"); }, 5000));
    }

    // Beside the rail a notice is centred on the tab's page, in either
    // reading direction (the rail changes sides); over a stacked screen, on
    // the window.
    void aNoticeStandsUnderThePageBesideTheRail()
    {
        QVERIFY(resize(kWide));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(app->waitForItem(QStringLiteral("navRail")));
        const auto centreOf = [](QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).x(); };
        const auto showAndMeasure = [&](const QString& text) -> std::optional<qreal> {
            Notices::post(text, 600);
            if (!AppFixture::waitUntil([&] {
                    QQuickItem* host = app->find(QStringLiteral("noticeHost"));
                    return noticeText(*app) == text && host && host->property("showing").toBool();
                }))
                return std::nullopt;
            QQuickItem* label = app->find(QStringLiteral("noticeText"));
            if (!label || !label->parentItem())
                return std::nullopt;
            if (!QQuickTest::qWaitForPolish(app->window(), 5000))
                return std::nullopt;
            const qreal at = centreOf(label->parentItem());
            app->screenshot(QStringLiteral("notice-") + SingletonSlot<LocaleProvider>::get()->localeCode()
                            + (app->find(QStringLiteral("navRail")) && !app->find(QStringLiteral("speedTestScreen")) ? QStringLiteral("-rail") : QStringLiteral("-screen")));
            AppFixture::waitUntil([&] { return noticeText(*app).isEmpty() || !app->find(QStringLiteral("noticeHost"))->property("showing").toBool(); }, 5000);
            AppFixture::waitUntil([&] { return !app->find(QStringLiteral("noticeText")) || !app->find(QStringLiteral("noticeText"))->isVisible(); }, 5000);
            return at;
        };
        for (const char* code : {"en", "fa"}) {
            SingletonSlot<LocaleProvider>::get()->setLocaleCode(QString::fromLatin1(code));
            QVERIFY(QQuickTest::qWaitForPolish(app->window(), 5000));
            QQuickItem* rail = app->find(QStringLiteral("navRail"));
            QVERIFY(rail);
            const QRectF railAt = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
            const qreal width = app->window()->width();
            const qreal pageCentre = railAt.left() > width / 2 ? railAt.left() / 2 : (railAt.right() + width) / 2;
            const std::optional<qreal> at = showAndMeasure(QStringLiteral("beside the rail ") + QString::fromLatin1(code));
            QVERIFY2(at, code);
            QVERIFY2(std::abs(*at - pageCentre) <= 2,
                     qPrintable(QStringLiteral("%1: notice centred at %2, the page at %3").arg(QLatin1String(code)).arg(*at).arg(pageCentre)));
        }
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("en"));
        app->root->navigator()->open(Navigator::SpeedTest);
        QVERIFY(app->waitForItem(QStringLiteral("speedTestScreen")));
        const std::optional<qreal> over = showAndMeasure(QStringLiteral("over a screen"));
        QVERIFY(over);
        QVERIFY2(std::abs(*over - app->window()->width() / 2.0) <= 2, qPrintable(QString::number(*over)));
    }

    // Connected, the connect screen shows its state, uptime and traffic and
    // both chips without scrolling, in every language at both sizes; a
    // notice then stands above the bottom bar and clear of the state.
    void theConnectScreenShowsItsStateChipsAndNoticeWhole()
    {
        QVERIFY(resize(kWide));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(pressOn(*app, QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; }));
        const QStringList state{QStringLiteral("connect-status"), QStringLiteral("connect-uptime"),
                                QStringLiteral("connect-traffic")};
        const QStringList whole = state + QStringList{QStringLiteral("connect-invite"), QStringLiteral("connect-location")};
        const auto sceneRect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        LocaleProvider* locale = SingletonSlot<LocaleProvider>::get();
        for (const QSize size : {kWide, kNarrow}) {
            QVERIFY(layout::resizeTo(*app, size));
            for (const char* code : {"en", "ru", "zh", "fa", "kk"}) {
                locale->setLocaleCode(QString::fromLatin1(code));
                QVERIFY(app->settle());
                const QStringList faults = layout::notWhollyInView(*app, whole);
                QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 %2x%3:\n").arg(QLatin1String(code)).arg(size.width()).arg(size.height())
                                                      + faults.join(QLatin1Char('\n'))));
            }
            locale->setLocaleCode(QStringLiteral("en"));
            const QString text = QStringLiteral("A notice at ") + QString::number(size.width());
            Notices::post(text, 2000);
            QVERIFY(AppFixture::waitUntil([&] {
                QQuickItem* host = app->find(QStringLiteral("noticeHost"));
                return noticeText(*app) == text && host && host->property("showing").toBool();
            }));
            QVERIFY(app->settle());
            QQuickItem* label = app->find(QStringLiteral("noticeText"));
            QVERIFY(label && label->parentItem());
            const QRectF notice = sceneRect(label->parentItem());
            QStringList under;
            for (const QString& name : state + QStringList{QStringLiteral("bottomNavBar")}) {
                if (QQuickItem* i = app->find(name); i && i->isVisible() && sceneRect(i).intersects(notice))
                    under << name;
            }
            QVERIFY2(under.isEmpty(), qPrintable(QStringLiteral("the notice at %1 covers %2")
                                                     .arg(layout::rectText(notice), under.join(QStringLiteral(", ")))));
            app->screenshot(QStringLiteral("notice-connect-") + (size == kWide ? QStringLiteral("wide") : QStringLiteral("narrow")));
            Notices::instance()->clear();
            QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("noticeHost"))->property("showing").toBool(); }));
        }
    }

    // The layout check's rule for elision, on rows made for it: a text is
    // cut short only when its row has no room left for it.
    void elisionOnlyWhenTheTextOverflows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("fault");
        const QString text = QStringLiteral("text: 'A device name long enough to be cut short'; elide: Text.ElideRight");
        QTest::newRow("elided, the row half empty")
            << QStringLiteral("Label { objectName: 'probe'; Layout.preferredWidth: 80; %1 } Item { implicitWidth: 20 }").arg(text) << true;
        QTest::newRow("elided, filling the row") << QStringLiteral("Label { objectName: 'probe'; Layout.fillWidth: true; %1 } Item { implicitWidth: 20 }").arg(text) << false;
        QTest::newRow("short, not elided")
            << QStringLiteral("Label { objectName: 'probe'; text: 'Laptop'; elide: Text.ElideRight } Item { implicitWidth: 20 }") << false;
    }
    void elisionOnlyWhenTheTextOverflows()
    {
        QFETCH(QString, row);
        QFETCH(bool, fault);
        QVERIFY(resize(kNarrow));
        QQmlComponent component(app->engine.get());
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\n"
                                         "RowLayout { x: 20; y: 200; width: 260; spacing: 0; %1 }").arg(row).toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        auto* item = qobject_cast<QQuickItem*>(made.get());
        item->setParentItem(app->window()->contentItem());
        QVERIFY(QQuickTest::qWaitForPolish(app->window(), 5000));
        const QStringList faults = layoutFaults(*app).filter(QStringLiteral("elided")).filter(QStringLiteral("'probe'"));
        QVERIFY2(faults.isEmpty() != fault, qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void screenshotsInEveryLanguage()
    {
        if (qEnvironmentVariableIsEmpty("TARVEX_SCREENSHOT_DIR"))
            QSKIP("TARVEX_SCREENSHOT_DIR is not set");
        const QStringList languages = {"en", "ru", "zh", "fa", "kk"};
        const std::pair<ThemeProvider::Mode, const char*> themes[] = {{ThemeProvider::Mode::Light, "light"},
                                                                      {ThemeProvider::Mode::Dark, "dark"}};
        QVERIFY(resize(kNarrow));
        QVERIFY(app->waitForItem(QStringLiteral("login-email-input")));
        for (const auto& [mode, themeName] : themes) {
            SingletonSlot<ThemeProvider>::get()->setMode(mode);
            for (const QString& language : languages) {
                SingletonSlot<LocaleProvider>::get()->setLocale(language);
                app->screenshot(QStringLiteral("signin-%1-%2").arg(language, themeName));
            }
        }
        QVERIFY(signInAsDemo(*app));
        QVERIFY(pressOn(*app, QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; }));
        for (const auto& [mode, themeName] : themes) {
            SingletonSlot<ThemeProvider>::get()->setMode(mode);
            for (const QString& language : languages) {
                SingletonSlot<LocaleProvider>::get()->setLocale(language);
                QVERIFY(resize(kNarrow));
                app->screenshot(QStringLiteral("connected-%1-%2-narrow").arg(language, themeName));
                QVERIFY(resize(kWide));
                app->screenshot(QStringLiteral("connected-%1-%2-wide").arg(language, themeName));
            }
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
