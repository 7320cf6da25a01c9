// What the tunnel controller tells its readers: one signal per concern
// (state, statistics, servers, settings) besides the general one.

#include "fixtures/TunnelFixture.h"

#include <QSignalSpy>

using namespace tarvex;
using namespace tarvex::test;

namespace {

struct Spies {
    explicit Spies(TunnelProvider& t)
        : any(&t, &TunnelProvider::changed), state(&t, &TunnelProvider::stateChanged),
          stats(&t, &TunnelProvider::statsChanged), servers(&t, &TunnelProvider::serversChanged),
          settings(&t, &TunnelProvider::settingsChanged)
    {
    }
    void clear()
    {
        for (QSignalSpy* s : {&any, &state, &stats, &servers, &settings})
            s->clear();
    }
    QSignalSpy any, state, stats, servers, settings;
};

} // namespace

class TunnelNotificationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TunnelFixture> f;

private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        f = std::make_unique<TunnelFixture>();
    }
    void cleanup()
    {
        f->wait(f->tunnel->disconnect());
        f.reset();
        EngineStandin::reset();
    }

    // A sweep asked for while one runs (the account's servers arrive just
    // after the saved list was loaded) replaces it: each server is probed
    // once more, not twice over, and every one gets its latency.
    void aNewerSweepReplacesTheOneUnderWay()
    {
        TunnelProvider& t = *f->tunnel;
        std::vector<TunnelConfig> servers;
        for (int i = 2; i < 8; ++i)
            servers.push_back(localServer(QStringLiteral("127.0.0.%1:9").arg(i)));
        const int n = static_cast<int>(servers.size());
        f->wait(t.syncManagedConfigs(servers)); // starts a sweep of its own
        f->wait(t.pingAllServers());
        // Nothing listens on these ports: a sweep left running would go on
        // probing within moments.
        QTest::qWait(300);
        const int probes = count("TarvexTestConnection");
        QVERIFY2(probes >= n && probes <= n + 1, qPrintable(QString::number(probes)));
        QCOMPARE(t.latencies().size(), n);
    }

    // Each change reaches the readers of its concern, and the general signal.
    void oneSignalPerConcern()
    {
        TunnelProvider& t = *f->tunnel;
        Spies spies(t);
        f->wait(t.addConfig(localServer()));
        QCOMPARE(spies.servers.count(), 1);
        QCOMPARE(spies.state.count() + spies.stats.count() + spies.settings.count(), 0);
        QCOMPARE(spies.any.count(), 1);

        spies.clear();
        t.setAutoConnect(true);
        f->wait(t.setKillSwitch(true));
        QCOMPARE(spies.settings.count(), 2);
        QCOMPARE(spies.state.count() + spies.stats.count() + spies.servers.count(), 0);

        spies.clear();
        f->wait(t.connect());
        QCOMPARE(t.state(), TunnelState::Connected);
        QVERIFY(spies.state.count() >= 2); // connecting, connected
        QCOMPARE(spies.servers.count() + spies.settings.count(), 0);

        // Statistics ticks move the statistics only.
        QTRY_VERIFY(t.stats().has_value());
        spies.clear();
        QTRY_VERIFY(spies.stats.count() >= 3);
        QCOMPARE(spies.state.count() + spies.servers.count() + spies.settings.count(), 0);
        QCOMPARE(spies.any.count(), spies.stats.count());

        spies.clear();
        f->wait(t.disconnect());
        QVERIFY(spies.state.count() >= 2); // disconnecting, disconnected
        QVERIFY(!t.stats().has_value());
        QVERIFY(spies.stats.count() >= 1);
    }
};

QTEST_GUILESS_MAIN(TunnelNotificationsTest)
#include "TunnelNotificationsTest.moc"
