// The speed test, the usage statistics and the setup assistant in the real
// window: reached the way the window routes them, walked as a screen reader
// meets them in each of their states, and photographed when asked to.

#include "e2e/AccessibilityWalk.h"
#include "fixtures/AppFixture.h"
#include "e2e/ScreenSteps.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "platform/PreferenceStore.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class SpeedStatsWizardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;


private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        // Must come after ready(), as signing in works through the window.
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup() { app.reset(); }

    void setupAssistantFromTheConnectScreen()
    {
        QVERIFY(pressWhenShown(*app, QStringLiteral("connect-setup-wizard")));
        QVERIFY(app->waitForItem(QStringLiteral("setupWizard")));
        QCOMPARE(textOf(*app, QStringLiteral("wizard-step")), QStringLiteral("Step 1 of 5"));
        TARVEX_VERIFY_ALL_NAMED(*app, "setup assistant, first question");
        photograph(*app, QStringLiteral("wizard-question"));

        // The first number is the question and the second the choice, both counted from 0: 0-0
        // belongs to "Step 1 of 5" and 1-0 to step 2.
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-choice-0-0")));
        QVERIFY(app->find(QStringLiteral("wizard-choice-0-0"))->property("chosen").toBool());
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-next")));
        QTRY_COMPARE(textOf(*app, QStringLiteral("wizard-step")), QStringLiteral("Step 2 of 5"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-choice-1-0")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-next")));
        // Two questions were answered, so three skips use up the five and lead to the summary.
        for (int i = 0; i < 3; ++i)
            QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-skip")));
        QVERIFY(app->waitForItem(QStringLiteral("wizard-finish")));
        QVERIFY(app->waitForItem(QStringLiteral("wizard-summary-row-1")));
        TARVEX_VERIFY_ALL_NAMED(*app, "setup assistant, summary");
        photograph(*app, QStringLiteral("wizard-summary"));

        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-finish")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("setupWizard")); }));
        // Compared with an optional that holds true, so a preference that was never written fails
        // just as a stored false does.
        QCOMPARE(app->root->preferences().getBool(QStringLiteral("setup_wizard_seen")), std::optional<bool>(true));
        // The two answers given above have turned on both switches by the time the assistant has
        // closed.
        QVERIFY(app->root->tunnel()->systemKillSwitch());
        QVERIFY(app->root->tunnel()->killSwitch());

        // Closing a second time writes nothing.
        app->root->tunnel()->setSystemKillSwitch(false);
        QVERIFY(pressWhenShown(*app, QStringLiteral("connect-setup-wizard")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-choice-0-0")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-close")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("setupWizard")); }));
        // Still off, as it was set by hand above, although a choice had been made before closing.
        // The finish in the first run had turned this switch on, so a write on closing would be
        // seen here.
        QVERIFY(!app->root->tunnel()->systemKillSwitch());
    }

    // The engine refuses the kill switch of a running tunnel: the assistant
    // stays on its summary with the engine's text, nothing after the kill
    // switch is written, and Done goes through once the engine agrees.
    void setupAssistantShowsARefusal()
    {
        QVERIFY(pressWhenShown(*app, QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return app->root->tunnel()->state() == TunnelState::Connected; }));
        // From here on the engine answers this call with a text, which the client takes as a
        // refusal, until unscript() below.
        EngineStandin::script("TarvexSetKillSwitch", {{"reply", "kill switch unavailable"}});
        QVERIFY(pressWhenShown(*app, QStringLiteral("connect-setup-wizard")));
        QVERIFY(app->waitForItem(QStringLiteral("setupWizard")));
        // The five questions go by as skip, answer, skip, skip, answer, so the summary has the
        // kill switch and connect on launch to apply.
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-skip")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-choice-1-0"))); // public Wi-Fi: the kill switch
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-next")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-skip")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-skip")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-choice-4-0"))); // connect on launch
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-next")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-finish")));
        QVERIFY(app->waitForItem(QStringLiteral("wizard-error")));
        // The engine's reply stands word for word after the app's own opening, so the user sees
        // the actual reason.
        QCOMPARE(app->find(QStringLiteral("wizard-error"))->property("message").toString(),
                 QStringLiteral("The VPN refused the change: kill switch unavailable"));
        QVERIFY(app->find(QStringLiteral("setupWizard")));
        QVERIFY(!app->root->tunnel()->killSwitch());
        // Connect on launch was chosen too, but it comes after the kill switch and so was not
        // reached.
        QVERIFY(!app->root->tunnel()->autoConnect());
        // getBool() gives an optional, so this holds when no value is stored at all; a stored
        // false would fail it.
        QVERIFY(!app->root->preferences().getBool(QStringLiteral("setup_wizard_seen")));
        TARVEX_VERIFY_ALL_NAMED(*app, "setup assistant, refused");
        photograph(*app, QStringLiteral("wizard-refused"));

        EngineStandin::unscript("TarvexSetKillSwitch");
        // Pressed again without answering anew: the assistant has kept the choices through the
        // refusal.
        QVERIFY(pressWhenShown(*app, QStringLiteral("wizard-finish")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("setupWizard")); }));
        QVERIFY(app->root->tunnel()->killSwitch());
        QVERIFY(app->root->tunnel()->autoConnect());
        QCOMPARE(app->root->preferences().getBool(QStringLiteral("setup_wizard_seen")), std::optional<bool>(true));
    }

    void speedTestRunAndHistory()
    {
        QVERIFY(openScreen(*app, Navigator::SpeedTest, QStringLiteral("speedTestScreen")));
        QVERIFY(app->find(QStringLiteral("speedTest-not-connected")));
        // Without a tunnel the screen opens and explains itself, but a test cannot be started.
        QVERIFY(!app->find(QStringLiteral("speedTest-start"))->isEnabled());
        QCOMPARE(textOf(*app, QStringLiteral("speedTest-value")), QStringLiteral("— Mbps"));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, disconnected");
        photograph(*app, QStringLiteral("speedtest-disconnected"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("speedTest-back")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("speedTestScreen")); }));

        // Through the engine's listener, with the endpoint's seconds made short.
        QVERIFY(pressWhenShown(*app, QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return app->root->tunnel()->state() == TunnelState::Connected; }));
        // Each second of the endpoint lasts 100 ms, so ten of them pass in one. Set before the
        // test is started, so that the run uses it from the beginning.
        EngineStandin::set({{"speed", {{"second_ms", 100}}}});
        QVERIFY(openScreen(*app, Navigator::SpeedTest, QStringLiteral("speedTestScreen")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("speedTest-start")));
        // The chip is looked up first, then the phase has to have left "Ready"; this catches the
        // screen while the test is still under way.
        QVERIFY(AppFixture::waitUntil([&] { return app->find(QStringLiteral("speedTest-chip-download")) && textOf(*app, QStringLiteral("speedTest-phase")) != QStringLiteral("Ready"); }));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, running");
        app->screenshot(QStringLiteral("speedtest-running-en"));
        // A whole run takes longer than an ordinary wait, hence 40 seconds for the first row. The
        // phase then has 5 seconds more to reach "Done".
        QVERIFY(AppFixture::waitUntil([&] { return app->find(QStringLiteral("speedTest-row-0")) != nullptr; }, 40'000));
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("speedTest-phase")) == QStringLiteral("Done"); }, 5000));
        QVERIFY(textOf(*app, QStringLiteral("speedTest-value")).endsWith(QStringLiteral(" Mbps")));
        // Needed beside the check above, because the placeholder "— Mbps" ends in " Mbps" as well.
        QVERIFY(!textOf(*app, QStringLiteral("speedTest-value")).startsWith(QStringLiteral("—")));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, leaderboard");
        photograph(*app, QStringLiteral("speedtest-done"));

        QVERIFY(pressWhenShown(*app, QStringLiteral("speedTest-tab-history")));
        // The finished run has left an entry, so there is something to clear.
        QVERIFY(app->waitForItem(QStringLiteral("speedTest-clear-history")));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, history");
        photograph(*app, QStringLiteral("speedtest-history"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("speedTest-clear-history")));
        QVERIFY(AppFixture::waitUntil([&] {
            return textOf(*app, QStringLiteral("speedTest-history-state-text"))
                == QStringLiteral("No tests yet — run one above to see it here.");
        }));
        TARVEX_VERIFY_ALL_NAMED(*app, "speed test, empty history");
        photograph(*app, QStringLiteral("speedtest-history-empty"));
    }

    void usageStatistics()
    {
        QVERIFY(openScreen(*app, Navigator::UsageStats, QStringLiteral("statsScreen")));
        QVERIFY(app->waitForItem(QStringLiteral("stats-node-0")));
        QVERIFY(app->find(QStringLiteral("stats-quota-bar")));
        QVERIFY(app->find(QStringLiteral("stats-chart")));
        TARVEX_VERIFY_ALL_NAMED(*app, "usage statistics");
        photograph(*app, QStringLiteral("stats"));

        QVERIFY(pressWhenShown(*app, QStringLiteral("stats-period-2")));
        // The first row may still be there from the period shown before, so the spinner has to be
        // gone as well.
        QVERIFY(AppFixture::waitUntil([&] { return app->find(QStringLiteral("stats-node-0")) && !app->find(QStringLiteral("stats-state-spinner")); }));

        app->backend.backend.setFault(QStringLiteral("/v1/me/usage"), standin::Fault::reply(500, R"({"error":"boom"})"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("stats-period-0")));
        QVERIFY(app->waitForItem(QStringLiteral("stats-state-retry")));
        // After a failed load the quota is unknown, and the screen must not claim that it is
        // unlimited.
        QVERIFY(!app->find(QStringLiteral("stats-unlimited")));
        // It says that the load failed, not that there is nothing to show.
        QCOMPARE(textOf(*app, QStringLiteral("stats-state-text")),
                 QStringLiteral("Server error. Please try again in a moment."));
        TARVEX_VERIFY_ALL_NAMED(*app, "usage statistics, failed");
        photograph(*app, QStringLiteral("stats-failed"));
        // The fault was set without a limit, so Retry would fail again if it were not cleared
        // first.
        app->backend.backend.clearFaults();
        QVERIFY(pressWhenShown(*app, QStringLiteral("stats-state-retry")));
        QVERIFY(app->waitForItem(QStringLiteral("stats-node-0")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("stats-back")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("statsScreen")); }));
    }
};

QTEST_MAIN(SpeedStatsWizardTest)
#include "SpeedStatsWizardTest.moc"
