// The main road with the real window: sign in through the sign-in screen,
// connect with the power button, relay real bytes through the engine's SOCKS5
// listener, disconnect and sign out.

#include "fixtures/AppFixture.h"
#include "e2e/ScreenSteps.h"
#include "e2e/SocksRelay.h"

#include "account/AccountConfigBinder.h"
#include "account/AccountProvider.h"
#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"
#include "appearance/ThemeProvider.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the window as a user would, finding items by object name, typing and clicking, then
// checks both what the screen shows and what the account, tunnel and engine report. Each test gets
// its own fixture from init and loses it in cleanup, so no test relies on another's session or
// window. Tests that need a session go through one shared sign-in helper, which returns only when
// a configuration is active. Most effects arrive later than the click that causes them, so checks
// poll until a condition holds instead of reading it once.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class MainRoadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;


    // Signs in with the demo account through the screen and waits for the
    // connect screen with the account's servers in the list.
    bool signInThroughTheScreen()
    {
        // The field must exist before its find result is handed to type. Failure is returned as a
        // bool because a QVERIFY here would leave only this helper, not the test that called it.
        if (!app->waitForItem(QStringLiteral("login-email-input")))
            return false;
        app->type(app->find(QStringLiteral("login-email-input")), QString::fromLatin1(BackendFixture::kDemoEmail));
        app->type(app->find(QStringLiteral("login-password-input")), QString::fromLatin1(BackendFixture::kDemoPassword));
        app->click(app->find(QStringLiteral("login-submit")));
        // The page alone is not enough: callers go on to click the power button and to dereference
        // activeConfig, so both must be there first.
        return AppFixture::waitUntil([&] {
            return app->page() == AuthGate::Page::Main && app->find(QStringLiteral("connect-power"))
                && app->root->tunnel()->activeConfig();
        });
    }

    // The sign-in screen's icon, read whole (the image is 256 pixels square).
    bool heroIconShown()
    {
        QQuickItem* hero = app->find(QStringLiteral("login-hero"));
        return hero && hero->property("status").toInt() == 1 /* Image.Ready */
            && hero->property("sourceSize").toSize() == QSize(256, 256);
    }

private Q_SLOTS:
    void init()
    {
        // If ready fails, Qt Test skips the test function, so test bodies can use app without
        // checking it.
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
    }
    void cleanup() { app.reset(); }

    void signInConnectRelayDisconnectSignOut()
    {
        // The spinner first, then the sign-in screen: no session yet.
        QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::Login; }));
        // The binder exists only with a session: absent here, present after sign-in, gone again
        // after sign-out.
        QVERIFY(!app->root->binder());
        QVERIFY(app->waitForItem(QStringLiteral("login-hero")));
        QVERIFY(heroIconShown());
        QVERIFY(signInThroughTheScreen());
        QVERIFY(app->root->account()->hasSession());
        QVERIFY2(app->root->binder(), "the main window comes with its configuration binder");

        TunnelProvider* tunnel = app->root->tunnel();
        const AppLocalizations& m = app->root->l10n()->messages();
        app->click(app->find(QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel->state() == TunnelState::Connected; }));
        // The label is waited for separately, since the state can change before the screen has
        // redrawn its text.
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("connect-status")) == m.connected(); }));
        // Taken before any byte is relayed, as the baseline for the later check that the label
        // moved.
        const QString idleTraffic = textOf(*app, QStringLiteral("connect-traffic"));

        const QString listen = TarvexFFI::getListenAddr();
        const quint16 port = listen.section(QLatin1Char(':'), -1).toUShort();
        QVERIFY2(port != 0, qPrintable(listen));
        constexpr int kSize = 300 * 1024;
        QString relayError;
        // The relay runs on a pool thread so that this one stays free to poll while the bytes
        // travel. relayError is read only after the future has finished.
        QFuture<qint64> relayed = QtConcurrent::run([port, &relayError] { return relayThroughSocks(port, kSize, &relayError); });
        QVERIFY(AppFixture::waitUntil([&] { return relayed.isFinished(); }, 20000));
        QVERIFY2(relayed.result() == kSize, qPrintable(relayError));

        // The statistics poll counts the relayed bytes in both directions.
        QVERIFY(AppFixture::waitUntil([&] {
            // stats can be null before the first poll. The counts are compared with at least
            // 307200 bytes, not exactly, so extra traffic does not fail the test.
            return tunnel->stats() && tunnel->stats()->bytesUp >= kSize && tunnel->stats()->bytesDown >= kSize;
        }));
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("connect-traffic")) != idleTraffic; }));
        // 300 KB each way, even summed to 600 KB, stays below a megabyte, so KB is the expected
        // unit.
        QVERIFY2(textOf(*app, QStringLiteral("connect-traffic")).contains(QStringLiteral("KB")),
                 qPrintable(textOf(*app, QStringLiteral("connect-traffic"))));

        app->click(app->find(QStringLiteral("connect-power")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel->state() == TunnelState::Disconnected; }));
        QVERIFY(TarvexFFI::getListenAddr().isEmpty());

        // Signing out: the gate, not the screen, brings the sign-in screen back.
        app->root->account()->logout();
        QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::Login; }));
        QVERIFY(app->waitForItem(QStringLiteral("login-email-input")));
        QVERIFY(heroIconShown());
        QVERIFY(!app->find(QStringLiteral("connect-power")));
        QVERIFY(!app->root->binder());
    }

    void wrongPasswordStaysOnTheSignInScreen()
    {
        QVERIFY(app->waitForItem(QStringLiteral("login-email-input")));
        app->type(app->find(QStringLiteral("login-email-input")), QString::fromLatin1(BackendFixture::kDemoEmail));
        app->type(app->find(QStringLiteral("login-password-input")), QStringLiteral("not-the-password"));
        app->click(app->find(QStringLiteral("login-submit")));
        // Waiting for the error comes first: the page is Login before the reply too, so checking
        // it earlier would prove nothing.
        QVERIFY(AppFixture::waitUntil([&] { return app->root->account()->loginError().has_value(); }));
        QCOMPARE(app->page(), AuthGate::Page::Login);
        QVERIFY(!app->root->account()->hasSession());
    }

    void windowTakesTheChosenTheme()
    {
        ThemeProvider* theme = SingletonSlot<ThemeProvider>::get();
        QVERIFY(theme->setMode(ThemeProvider::Mode::Dark));
        // Lightness runs from 0 to 255. The gap between the limits 100 and 200 means a window
        // stuck on one colour fails one of the two checks.
        QTRY_VERIFY2(app->window()->color().lightness() < 100, qPrintable(app->window()->color().name()));
        QVERIFY(theme->setMode(ThemeProvider::Mode::Light));
        QTRY_VERIFY2(app->window()->color().lightness() > 200, qPrintable(app->window()->color().name()));
    }

    void failedConnectIsReportedWithServerAndSni()
    {
        QVERIFY(signInThroughTheScreen());
        // A copy, so the report is compared with the configuration that was active before the
        // connect failed.
        const TunnelConfig active = *app->root->tunnel()->activeConfig();
        // Both start calls get the same failure, so the outcome does not depend on which one the
        // connect uses.
        EngineStandin::script("TarvexStartTunnel", {{"reply", "dial failed"}});
        EngineStandin::script("TarvexStartDesktopVPN", {{"reply", "dial failed"}});
        // Drops the requests made during sign-in, so the first report found belongs to this
        // connect.
        app->backend.backend.clearRequests();
        app->click(app->find(QStringLiteral("connect-power")));

        auto reports = [&] {
            QList<Json> out;
            for (const auto& r : app->backend.backend.requests()) {
                if (r.route == QStringLiteral("/v1/support/client-errors"))
                    out.append(r.json());
            }
            return out;
        };
        QVERIFY(AppFixture::waitUntil([&] { return !reports().isEmpty(); }));
        const Json body = reports().first();
        QVERIFY(json::optQString(body, "message").value_or(QString()).contains(QStringLiteral("dial failed")));
        // The expected value is a filled optional, so a report lacking the field fails even if the
        // server string were empty.
        QCOMPARE(json::optQString(body, "server_addr"), std::optional(active.server));
        QCOMPARE(json::optQString(body, "sni"), std::optional(active.sni));
        QVERIFY(app->root->tunnel()->state() != TunnelState::Connected);
    }
};

QTEST_MAIN(MainRoadTest)
#include "MainRoadTest.moc"
