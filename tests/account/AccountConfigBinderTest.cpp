// The configuration binder between the real account object (over the
// stand-in backend) and the real tunnel controller (over the stand-in
// engine): conversion into the server list, when it applies again, the
// automatic connect, its refresh triggers and the event stream's lifecycle.

#include "fixtures/AccountFixture.h"
#include "fakes/FakeAppLifecycle.h"
#include "fixtures/TunnelFixture.h"

#include "account/AccountConfigBinder.h"
#include "account/ConfigNodes.h"
#include "account/ConfigStreamControl.h"

#include <QSignalSpy>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Keeps the order of the list, so comparing the result checks order as well as content.
QStringList keys(const TunnelProvider& tunnel)
{
    QStringList out;
    for (const TunnelConfig& c : tunnel.configs())
        out.push_back(c.server);
    return out;
}

// Starts succeed at once without opening a listener.
void engineStartsSucceed()
{
    EngineStandin::script("TarvexStartDesktopVPN", Json{{"reply", ""}});
    EngineStandin::script("TarvexStartTunnel", Json{{"reply", ""}});
}

// Adds both ways of starting, so a test need not know which one the controller picks.
int engineStarts()
{
    return static_cast<int>(EngineStandin::calls("TarvexStartDesktopVPN").size()
                            + EngineStandin::calls("TarvexStartTunnel").size());
}

} // namespace

// init() prepares a signed-in account and a loaded tunnel but no binder. Each test calls
// makeBinder() itself, after arranging the state that the binder is to find.
class AccountConfigBinderTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        // Scripted before the tunnel fixture exists, so that no start can reach the engine
        // unscripted.
        engineStartsSucceed();
        a = std::make_unique<AccountFixture>();
        QVERIFY(a->server.ready());
        QVERIFY(a->signIn());
        t = std::make_unique<TunnelFixture>();
        run(t->tunnel->loadConfig());
        lifecycle = std::make_unique<FakeAppLifecycle>();
        // Drops the requests made by signing in, so the tests count only what comes later.
        a->server.backend.clearRequests();
    }
    void cleanup()
    {
        // The binder goes first, because it was built over references to the account, the tunnel
        // and the lifecycle.
        binder.reset();
        t.reset();
        a.reset();
        lifecycle.reset();
        EngineStandin::reset();
    }

    void twoNodesBecomeTwoServers()
    {
        LocationSelection de;
        de.country = QStringLiteral("DE");
        a->account->setLocationSelection(de);
        // The narrowed configuration has to be there before the binder is made, so that the first
        // list it converts has two nodes and not six.
        QTRY_COMPARE(a->account->config().value_or(Json())["nodes"].size(), std::size_t(2));
        makeBinder();
        QTRY_COMPARE(keys(tunnel()), QStringList({"127.0.0.1:18501", "127.0.0.1:18502"}));
        for (const TunnelConfig& c : tunnel().configs()) {
            QVERIFY(tunnel().isManaged(c.server));
            QCOMPARE(c.userId, QStringLiteral("u-demo-0001"));
            QCOMPARE(c.psk, QStringLiteral("demo-psk-not-secret-0001"));
            QCOMPARE(c.transport, QStringLiteral("tls"));
            QCOMPARE(c.fingerprint, QStringLiteral("chrome"));
            QCOMPARE(c.listen, QStringLiteral("127.0.0.1:10800"));
            QCOMPARE(c.rotationThresholdKb, qint64(12));
            QCOMPARE(c.trafficProfile, QStringLiteral("browsing"));
            QCOMPARE(c.dnsListen, QStringLiteral("127.0.0.1:53"));
            QCOMPARE(c.strategies.size(), std::size_t(1));
        }
        QCOMPARE(tunnel().configs()[0].sni, QStringLiteral("fra1.nodes.tarvex.test"));
        // Compared as written text, so the names, order and values of the fields all count. The
        // second server must carry the entry of its own node, de-fra-2.
        QCOMPARE(QString::fromStdString(json::write(tunnel().configs()[1].strategies[0])),
                 QStringLiteral(R"({"node_id":"de-fra-2","transport":"tls","fingerprint":"chrome","priority":1})"));
        // The remembered key must be the one computed from the configuration the account holds
        // now.
        QCOMPARE(binder->lastKey(), std::optional(configChangeKey(*a->account->config())));
    }

    void reorderedNodesDoNotApplyAgain()
    {
        makeBinder();
        QSignalSpy applied(binder.get(), &AccountConfigBinder::applied);
        QTRY_COMPARE(tunnel().configs().size(), std::size_t(6));
        // The first application has to be over before the order is recorded, or it could be
        // mistaken for a second one.
        QTRY_COMPARE(applied.size(), 1);
        const QStringList before = keys(tunnel());

        // The same servers in another order, with the same issue time.
        auto& servers = a->server.backend.state().servers;
        std::reverse(servers.begin(), servers.end());
        const std::optional<QString> tag = a->account->configEtag();
        a->refresh();
        // The changed tag shows that the backend did deliver a new document; the next check shows
        // that the account took over its order. Without these two, an unchanged server list would
        // prove nothing.
        QVERIFY(a->account->configEtag() != tag);
        QCOMPARE(a->account->config().value()["nodes"][0]["id"].get<std::string>(), std::string("jp-tyo-1"));
        // An application that should not happen cannot be waited for, so the event loop runs for a
        // while to let a wrong one show itself.
        QTest::qWait(50);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(keys(tunnel()), before);

        // A real change applies.
        QVERIFY(a->pushChange());
        // The counterpart to the check above: the count goes from 1 to 2, so the binder was still
        // listening and had ignored only the reordering.
        a->refresh();
        QTRY_COMPARE(applied.size(), 2);
    }

    void deletedAccountServerComesBack()
    {
        makeBinder();
        QTRY_COMPARE(tunnel().configs().size(), std::size_t(6));
        // The stored list loses one server, as if the user had deleted it.
        t->stored();
        // Edits the saved text directly and loads it again, so the tunnel starts from five servers
        // while the account still has six. Index 2 is the third entry.
        Json list = json::parse(t->secrets.values["saved_configs"]);
        const QString gone = json::q(list[2]["server"].get<std::string>());
        list.erase(list.begin() + 2);
        t->secrets.values["saved_configs"] = json::writeQ(list);
        run(t->tunnel->loadConfig());
        QTRY_COMPARE(tunnel().configs().size(), std::size_t(6));
        // The count alone could be met by some other server; this names the one that was removed.
        QVERIFY(keys(tunnel()).contains(gone));
    }

    void emptyConfigurationRemovesAccountServersOnce()
    {
        makeBinder();
        QTRY_COMPARE(tunnel().configs().size(), std::size_t(6));
        // Added by the user and not by the account, so it has to survive when the account's
        // servers go.
        TunnelConfig own = localServer(QStringLiteral("127.0.0.1:9999"));
        run(tunnel().addConfig(own));
        // Attached after the first six servers were applied, so the expected count of 1 stands for
        // the removal alone.
        QSignalSpy applied(binder.get(), &AccountConfigBinder::applied);
        QVERIFY(a->pushChange(Json{{"nodes", Json::array()}}));
        a->refresh();
        QTRY_COMPARE(keys(tunnel()), QStringList({"127.0.0.1:9999"}));
        QCOMPARE(applied.size(), 1);
        // Nothing of the account is left: later notifications apply nothing.
        run(a->account->refreshMe());
        QTest::qWait(50);
        QCOMPARE(applied.size(), 1);
    }

    void autoConnectStartsTheEngineOnce()
    {
        tunnel().setAutoConnect(true);
        run(t->tunnel->loadConfig());  // the automatic connect is owed from the load
        makeBinder();
        QTRY_COMPARE(engineStarts(), 1);
        QVERIFY(a->pushChange());
        a->refresh();
        // Waits until the binder has dealt with the second configuration. Only then does an engine
        // count that is still 1 show that it caused no further start.
        QTRY_COMPARE(binder->lastKey(), std::optional(configChangeKey(*a->account->config())));
        QTest::qWait(100);
        QCOMPARE(engineStarts(), 1);
    }

    void pauseStopsTheStreamAndResumeRefreshes()
    {
        makeBinder();
        QTRY_COMPARE(a->server.backend.openStreams(), 1);
        // A refresh still under way could send its request after the list is cleared below and
        // spoil the exact counts.
        QTRY_VERIFY(!binder->refreshInFlight());
        lifecycle->moveTo(AppLifecycle::State::Paused);
        QTRY_COMPARE(a->server.backend.openStreams(), 0);
        QVERIFY(!a->account->configStream().wanted());
        a->server.backend.clearRequests();

        lifecycle->moveTo(AppLifecycle::State::Resumed);
        QTRY_COMPARE(a->server.backend.openStreams(), 1);
        // Exactly one configuration request and one account request may follow the return. The
        // subscription may be asked for more than once, so that check is only a lower bound.
        QTRY_COMPARE(a->configRequests().size(), 1);
        QTRY_COMPARE(a->server.backend.hits(QStringLiteral("/v1/me"), "GET"), 1);
        QTRY_VERIFY(a->server.backend.hits(QStringLiteral("/v1/me/billing/subscription"), "GET") >= 1);
    }

    void streamEventAppliesTheNewServers()
    {
        makeBinder();
        QTRY_COMPARE(a->server.backend.openStreams(), 1);
        QTRY_COMPARE(tunnel().configs().size(), std::size_t(6));
        // There is no refresh() call here, unlike in the other tests, so the new server has to
        // arrive by way of the open stream.
        QVERIFY(a->pushChange(Json{{"nodes", Json::array({Json{{"id", "x"}, {"host", "127.0.0.1:18600"}}})}}));
        QTRY_COMPARE(keys(tunnel()), QStringList({"127.0.0.1:18600"}));
    }

    void oneRefreshAtATime()
    {
        // Every configuration request hangs a while and fails: the binder keeps
        // finding no configuration.
        a->server.backend.setFault(QStringLiteral("/v1/me/config"), standin::Fault::reply(500).after(200));
        a->restartWithoutConfig();
        int mostPending = 0;
        // The backend outlives this function; the watch does not.
        QObject watching;
        connect(&a->server.backend, &standin::StandinBackend::requestReceived, &watching, [&] {
            // A request with status 0 has no answer yet. The count is taken whenever a request
            // arrives, which is when an overlap would first be visible, and the highest value is
            // kept.
            int pending = 0;
            for (const auto& r : a->configRequests())
                pending += r.status == 0;
            mostPending = std::max(mostPending, pending);
        });
        AccountConfigBinder::Timings quick;
        // Much shorter than the 200 ms an answer takes, so about six timer ticks fall within one
        // request, and each is a chance to start a second.
        quick.refreshPeriod = 30ms;
        makeBinder(quick);
        // A change of the server list, the timer and a return to the foreground all ask.
        TunnelConfig own = localServer();
        run(tunnel().addConfig(own));
        QTest::qWait(100);
        lifecycle->moveTo(AppLifecycle::State::Paused);
        lifecycle->moveTo(AppLifecycle::State::Resumed);
        // Several asked; what matters is that they were never in flight together.
        QTRY_VERIFY_WITH_TIMEOUT(a->configRequests().size() >= 2, 5000);
        QTest::qWait(100);
        // A 2 would mean overlapping requests, and a 0 that the watch had seen none. At least two
        // requests were awaited above, so the binder did ask again after a failure.
        QCOMPARE(mostPending, 1);
    }

    void statisticsDoNotStartRefreshes()
    {
        // Drops the instant replies set in init(), because this test needs a tunnel that is
        // connected and reports statistics.
        EngineStandin::unscript();
        // Without a configuration the binder has a reason to ask again, so a refresh for every
        // notification would show up in the count.
        a->server.backend.setFault(QStringLiteral("/v1/me/config"), standin::Fault::reply(500));
        a->restartWithoutConfig();
        TunnelConfig own = localServer();
        run(tunnel().addConfig(own));
        run(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        makeBinder();
        QSignalSpy notifications(t->tunnel.get(), &TunnelProvider::changed);
        QTest::qWait(600);
        // Statistics arrive every 30 ms here.
        QVERIFY(notifications.size() >= 10);
        // About 20 notifications fit into 600 ms. A few requests have other causes, while one per
        // notification would go far beyond 3.
        QVERIFY2(a->configRequests().size() <= 3, qPrintable(QString::number(a->configRequests().size())));
    }

    void destroyedDuringAPendingReconnect()
    {
        AccountProvider::Options slow = fastAccountOptions({});
        // Long enough for the binder to be destroyed while the reconnect is still waiting.
        slow.streamBackoffStart = 400ms;
        a = std::make_unique<AccountFixture>(slow);
        QVERIFY(a->signIn());
        a->server.backend.setFault(QStringLiteral("/v1/me/config/stream"), standin::Fault::reply(500));
        makeBinder();
        QSignalSpy scheduled(&a->account->configStream(), &ConfigStreamControl::reconnectScheduled);
        QTRY_VERIFY(scheduled.size() >= 1);
        QVERIFY(a->account->configStream().reconnectPending());
        const int opens = a->streamOpens();
        binder.reset();
        QVERIFY(!a->account->configStream().reconnectPending());
        // Longer than the 400 ms delay, so a reconnect that was still scheduled would have opened
        // the stream by now and raised the count.
        QTest::qWait(700);
        QCOMPARE(a->streamOpens(), opens);
    }

private:
    TunnelProvider& tunnel() { return *t->tunnel; }
    void makeBinder(AccountConfigBinder::Timings timings = {})
    {
        binder = std::make_unique<AccountConfigBinder>(*a->account, *t->tunnel, *lifecycle, timings);
    }

    // Members are destroyed in reverse order, so the binder would go before the objects it refers
    // to even without cleanup().
    std::unique_ptr<AccountFixture> a;
    std::unique_ptr<TunnelFixture> t;
    std::unique_ptr<FakeAppLifecycle> lifecycle;
    std::unique_ptr<AccountConfigBinder> binder;
};

QTEST_GUILESS_MAIN(AccountConfigBinderTest)
#include "AccountConfigBinderTest.moc"
