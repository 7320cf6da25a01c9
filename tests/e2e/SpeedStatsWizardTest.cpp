// The speed test, the usage statistics and the setup assistant in the real
// window: reached the way the window routes them, walked as a screen reader
// meets them in each of their states, and photographed when asked to.

#include "e2e/AccessibilityWalk.h"
#include "e2e/AppHarness.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "platform/PreferenceStore.h"
#include "tunnel/TunnelProvider.h"
#include "ui/QmlTypes.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class SpeedStatsWizardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;

    bool open(const char* function, const QString& screen)
    {
        QMetaObject::invokeMethod(app->window(), function);
        return app->waitForItem(screen);
    }
    bool press(const QString& name) { return app->waitForItem(name) && pressOn(*app, name); }
    QString textOf(const QString& name) const
    {
        QQuickItem* item = app->find(name);
        return item ? item->property("text").toString() : QString();
    }
    // A look in English, Persian (right to left) and the dark theme.
    void photograph(const QString& name)
    {
        app->screenshot(name + QStringLiteral("-en"));
        if (qEnvironmentVariableIsEmpty("TARVEX_SCREENSHOT_DIR"))
            return;
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("fa"));
        app->screenshot(name + QStringLiteral("-fa"));
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("en"));
        SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Dark);
        app->screenshot(name + QStringLiteral("-dark"));
        SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Light);
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->ready());
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup() { app.reset(); }

    void setupAssistantFromTheConnectScreen()
    {
        QVERIFY(press(QStringLiteral("connect-setup-wizard")));
        QVERIFY(app->waitForItem(QStringLiteral("setupWizard")));
        QVERIFY(!app->find(QStringLiteral("screenPlaceholder")));
        QCOMPARE(textOf(QStringLiteral("wizard-step")), QStringLiteral("Step 1 of 5"));
        TARVEX_VERIFY_ALL_NAMED(*app, "setup assistant, first question");
        photograph(QStringLiteral("wizard-question"));

        QVERIFY(press(QStringLiteral("wizard-choice-0-0")));
        QVERIFY(app->find(QStringLiteral("wizard-choice-0-0"))->property("chosen").toBool());
        QVERIFY(press(QStringLiteral("wizard-next")));
        QTRY_COMPARE(textOf(QStringLiteral("wizard-step")), QStringLiteral("Step 2 of 5"));
        QVERIFY(press(QStringLiteral("wizard-choice-1-0")));
        QVERIFY(press(QStringLiteral("wizard-next")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(press(QStringLiteral("wizard-skip")));
        QVERIFY(app->waitForItem(QStringLiteral("wizard-finish")));
        QVERIFY(app->waitForItem(QStringLiteral("wizard-summary-row-1")));
        TARVEX_VERIFY_ALL_NAMED(*app, "setup assistant, summary");
        photograph(QStringLiteral("wizard-summary"));

        QVERIFY(press(QStringLiteral("wizard-finish")));
        QVERIFY(AppHarness::waitUntil([&] { return !app->find(QStringLiteral("setupWizard")); }));
        QCOMPARE(app->root->preferences().getBool(QStringLiteral("setup_wizard_seen")), std::optional<bool>(true));
        QVERIFY(app->root->tunnel()->systemKillSwitch());
        QVERIFY(app->root->tunnel()->killSwitch());

        // Closing a second time writes nothing.
        app->root->tunnel()->setSystemKillSwitch(false);
        QVERIFY(press(QStringLiteral("connect-setup-wizard")));
        QVERIFY(press(QStringLiteral("wizard-choice-0-0")));
        QVERIFY(press(QStringLiteral("wizard-close")));
        QVERIFY(AppHarness::waitUntil([&] { return !app->find(QStringLiteral("setupWizard")); }));
        QVERIFY(!app->root->tunnel()->systemKillSwitch());
    }

    void speedTestRunAndHistory()
    {
        QVERIFY(open("openSpeedTest", QStringLiteral("speedTestScreen")));
        QVERIFY(app->find(QStringLiteral("speedTest-not-connected")));
        QVERIFY(!app->find(QStringLiteral("speedTest-start"))->isEnabled());
        QCOMPARE(textOf(QStringLiteral("speedTest-value")), QStringLiteral("— Mbps"));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, disconnected");
        photograph(QStringLiteral("speedtest-disconnected"));
        QVERIFY(press(QStringLiteral("speedTest-back")));
        QVERIFY(AppHarness::waitUntil([&] { return !app->find(QStringLiteral("speedTestScreen")); }));

        // Through the engine's listener, with the endpoint's seconds made short.
        QVERIFY(press(QStringLiteral("connect-power")));
        QVERIFY(AppHarness::waitUntil([&] { return app->root->tunnel()->state() == TunnelState::Connected; }));
        EngineStandin::set({{"speed", {{"second_ms", 100}}}});
        QVERIFY(open("openSpeedTest", QStringLiteral("speedTestScreen")));
        QVERIFY(press(QStringLiteral("speedTest-start")));
        QVERIFY(AppHarness::waitUntil([&] { return app->find(QStringLiteral("speedTest-chip-download")) && textOf(QStringLiteral("speedTest-phase")) != QStringLiteral("Ready"); }));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, running");
        app->screenshot(QStringLiteral("speedtest-running-en"));
        QVERIFY(AppHarness::waitUntil([&] { return app->find(QStringLiteral("speedTest-row-0")) != nullptr; }, 40'000));
        QVERIFY(AppHarness::waitUntil([&] { return textOf(QStringLiteral("speedTest-phase")) == QStringLiteral("Done"); }, 5000));
        QVERIFY(textOf(QStringLiteral("speedTest-value")).endsWith(QStringLiteral(" Mbps")));
        QVERIFY(!textOf(QStringLiteral("speedTest-value")).startsWith(QStringLiteral("—")));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, leaderboard");
        photograph(QStringLiteral("speedtest-done"));

        QVERIFY(press(QStringLiteral("speedTest-tab-history")));
        QVERIFY(app->waitForItem(QStringLiteral("speedTest-clear-history")));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, history");
        photograph(QStringLiteral("speedtest-history"));
        QVERIFY(press(QStringLiteral("speedTest-clear-history")));
        QVERIFY(app->waitForItem(QStringLiteral("speedTest-no-history")));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, empty history");
    }

    void usageStatistics()
    {
        QVERIFY(open("openUsageStats", QStringLiteral("statsScreen")));
        QVERIFY(app->waitForItem(QStringLiteral("stats-node-0")));
        QVERIFY(app->find(QStringLiteral("stats-quota-bar")));
        QVERIFY(app->find(QStringLiteral("stats-chart")));
        TARVEX_VERIFY_ALL_NAMED(*app, "usage statistics");
        photograph(QStringLiteral("stats"));

        QVERIFY(press(QStringLiteral("stats-period-2")));
        QVERIFY(AppHarness::waitUntil([&] { return app->find(QStringLiteral("stats-node-0")) && !app->find(QStringLiteral("stats-loading")); }));

        app->backend.backend.setFault(QStringLiteral("/v1/me/usage"), standin::Fault::reply(500, R"({"error":"boom"})"));
        QVERIFY(press(QStringLiteral("stats-period-0")));
        QVERIFY(app->waitForItem(QStringLiteral("stats-retry")));
        QVERIFY(!app->find(QStringLiteral("stats-unlimited")));
        TARVEX_VERIFY_ALL_NAMED(*app, "usage statistics, failed");
        photograph(QStringLiteral("stats-failed"));
        app->backend.backend.clearFaults();
        QVERIFY(press(QStringLiteral("stats-retry")));
        QVERIFY(app->waitForItem(QStringLiteral("stats-node-0")));
        QVERIFY(press(QStringLiteral("stats-back")));
        QVERIFY(AppHarness::waitUntil([&] { return !app->find(QStringLiteral("statsScreen")); }));
    }
};

QTEST_MAIN(SpeedStatsWizardTest)
#include "SpeedStatsWizardTest.moc"
