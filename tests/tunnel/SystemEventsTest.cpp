// System events (host channel and heartbeat), wake recovery against the
// stand-in engine, and the connectivity monitor.

#include "fixtures/TunnelFixture.h"

#include "platform/HostChannel.h"
#include "tunnel/SystemEventService.h"

#include <QSignalSpy>

using namespace tarvex;
using namespace tarvex::test;

class SystemEventsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TunnelFixture> f;
    std::unique_ptr<HostChannel> channel;
    // Built on the channel and the fixture's clock, so it is released before either of them is
    // released or replaced.
    std::unique_ptr<SystemEventService> events;

    // Looks the tunnel up through the fixture on each call, so it stays right after a test
    // replaces the fixture.
    TunnelProvider& tunnel() { return *f->tunnel; }

    // Every engine call of the recovery, in the order they began.
    QStringList engineCalls()
    {
        QStringList out;
        for (const Json& c : EngineStandin::calls()) {
            const QString name = json::q(c["export"].get<std::string>());
            // These two calls are left out so that the exact lists compared below hold only stop,
            // repair and start.
            if (name != "TarvexGetStats" && name != "TarvexSetKillSwitch")
                out << name;
        }
        return out;
    }

    // The default heartbeat of an hour is far longer than a test, so only delivered events count
    // unless a test asks for a short one.
    void makeService(std::chrono::milliseconds heartbeat = std::chrono::hours(1))
    {
        // Without this the new service would be built while the old one still exists, as the
        // assignment destroys the old one last.
        events.reset();
        events = std::make_unique<SystemEventService>(*channel, f->clock, heartbeat);
        tunnel().bindSystemEvents(*events);
    }

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<SystemEvent>(); }
    void init()
    {
        EngineStandin::reset();
        f = std::make_unique<TunnelFixture>();
        channel = std::make_unique<HostChannel>();
        makeService();
        tunnel().setDesktopVpnEnabled(false);
        tunnel().addConfig(localServer());
    }
    void cleanup()
    {
        events.reset();
        f.reset();
        channel.reset();
        EngineStandin::reset();
    }

    // ---- the service ----

    void channelMethods_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("event"); // -1: none
        QTest::newRow("wake") << "wake" << int(SystemEvent::Wake);
        QTest::newRow("didBecomeActive") << "didBecomeActive" << int(SystemEvent::Foreground);
        QTest::newRow("willSleep") << "willSleep" << int(SystemEvent::WillSleep);
        QTest::newRow("unknown") << "didEnterBackground" << -1;
        QTest::newRow("case matters") << "Wake" << -1;
    }
    void channelMethods()
    {
        QFETCH(QString, method);
        QFETCH(int, event);
        QSignalSpy spy(events.get(), &SystemEventService::event);
        channel->deliver(method);
        // Compared without waiting: the service has to emit before deliver() returns.
        QCOMPARE(spy.count(), event < 0 ? 0 : 1);
        if (event >= 0)
            QCOMPARE(spy[0][0].value<SystemEvent>(), SystemEvent(event));
    }

    // A wake is a wall-clock gap of more than 30 s between two ticks: 30'000 ms is not enough,
    // 30'001 ms is. A clock set back gives a negative gap and no wake.
    void heartbeatGap_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<int>("wakes");
        QTest::newRow("31 s") << qint64(31'000) << 1;
        QTest::newRow("exactly 30 s") << qint64(30'000) << 0;
        QTest::newRow("30.001 s") << qint64(30'001) << 1;
        QTest::newRow("clock set back") << qint64(-3'600'000) << 0;
    }
    void heartbeatGap()
    {
        QFETCH(qint64, gapMs);
        QFETCH(int, wakes);
        makeService(std::chrono::milliseconds(20));
        QSignalSpy spy(events.get(), &SystemEventService::event);
        // Lets some 20 ms ticks pass first, so that the heartbeat has a time from before the jump
        // to compare with.
        QTest::qWait(60);
        f->clock.advanceWall(gapMs);
        QTest::qWait(120); // several ticks: only the first sees the gap
        QCOMPARE(spy.count(), wakes);
    }

    void nativeWakeIsNotReportedTwice()
    {
        makeService(std::chrono::milliseconds(20));
        QSignalSpy spy(events.get(), &SystemEventService::event);
        // No tick can run between this jump and the delivery below, as the event loop gets no
        // turn. The native wake therefore comes first, and the ticks during the wait must not
        // report the same 120 s again.
        f->clock.advanceWall(120'000);
        channel->deliver("wake");
        QTest::qWait(120);
        QCOMPARE(spy.count(), 1);
    }

    void closedStreamEmitsNothing()
    {
        QSignalSpy spy(events.get(), &SystemEventService::event);
        events->close();
        channel->deliver("wake");
        QCOMPARE(spy.count(), 0);
    }

    void eventTextForm()
    {
        QCOMPARE(systemEventText(SystemEvent::Wake), "SystemEvent.wake");
        QCOMPARE(systemEventText(SystemEvent::WillSleep), "SystemEvent.willSleep");
    }

    // ---- wake recovery ----

    void wakeWhileConnected()
    {
        f->wait(tunnel().connect());
        const qint64 before = *tunnel().connectedSince();
        f->clock.advance(60'000);
        // Empties the call record, so the lists below start at the wake. The counters in state()
        // go on: the 2 starts awaited below include the first connect.
        EngineStandin::calls(nullptr, true);
        channel->deliver("wake");
        // Waits for the second start before the state, because the tunnel may still read Connected
        // from the first connect right after the wake.
        QTRY_COMPARE(EngineStandin::state()["starts"].get<int>(), 2);
        QTRY_COMPARE(tunnel().state(), TunnelState::Connected);
        QCOMPARE(engineCalls(), (QStringList{"TarvexStopTunnel", "TarvexRecoverNetworking", "TarvexStartTunnel"}));
        const Json stop = calls("TarvexStopTunnel")[0];
        const Json repair = calls("TarvexRecoverNetworking")[0];
        const Json start = calls("TarvexStartTunnel")[0];
        // Compares the end of one call with the beginning of the next: the order in which they
        // began would not show that each had returned first.
        QVERIFY(seqOf(repair) > doneOf(stop));
        QVERIFY(seqOf(start) > doneOf(repair));
        JCOMPARE(start["args"][0]["server"], "127.0.0.1:443");
        // The connected time starts anew with the recovery's connect, 60'000 ms later on the
        // test's clock.
        QCOMPARE(*tunnel().connectedSince(), before + 60'000);
    }

    void overlappingWakesGiveOneRecovery()
    {
        f->wait(tunnel().connect());
        EngineStandin::script("TarvexRecoverNetworking", {{"delay_ms", 150}});
        // The recovery's connect still waits for the kill switch after the
        // engine's start: a wake then belongs to this recovery and is dropped.
        EngineStandin::script("TarvexSetKillSwitch", {{"delay_ms", 100}});
        channel->deliver("wake");
        channel->deliver("wake");
        // The flag is set by the time deliver() returns, which is how the second wake can already
        // be recognised as an overlap.
        QVERIFY(tunnel().recoveringFromWake());
        QTRY_COMPARE(EngineStandin::state()["recoveries"].get<int>(), 1);
        QTRY_COMPARE(EngineStandin::state()["starts"].get<int>(), 2);
        channel->deliver("wake"); // still inside the recovery: dropped
        QTRY_VERIFY(!tunnel().recoveringFromWake());
        QCOMPARE(EngineStandin::state()["recoveries"].get<int>(), 1);
        channel->deliver("wake"); // after the recovery: a new one
        QTRY_COMPARE(EngineStandin::state()["recoveries"].get<int>(), 2);
        QTRY_COMPARE(EngineStandin::state()["starts"].get<int>(), 3);
        // QTRY_COMPARE stops at the first match, so the count is read again after a pause in which
        // a surplus recovery would show up.
        QTest::qWait(50);
        QCOMPARE(EngineStandin::state()["recoveries"].get<int>(), 2);
    }

    void userStopDuringTheRecoveryKeepsTheTunnelDown()
    {
        f->wait(tunnel().connect());
        EngineStandin::script("TarvexRecoverNetworking", {{"delay_ms", 150}});
        channel->deliver("wake");
        // The engine records a call when it begins, so the count reaches 1 while the repair is
        // still running and the disconnect below falls inside it.
        QTRY_COMPARE(count("TarvexRecoverNetworking"), 1);
        f->wait(tunnel().disconnect()); // the user, while the network is repaired
        QTRY_VERIFY(!tunnel().recoveringFromWake());
        QTest::qWait(50);
        // The one start is the first connect's: the recovery must notice the user's stop once the
        // repair returns, and not start again.
        QCOMPARE(EngineStandin::state()["starts"].get<int>(), 1);
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
    }

    void hungRepairIsGivenUpAndTheNextWakeIsHeard()
    {
        f->wait(tunnel().connect());
        EngineStandin::script("TarvexRecoverNetworking", {{"hang", true}});
        channel->deliver("wake");
        QTRY_VERIFY(!tunnel().recoveringFromWake());
        // The tunnel it took down stays down, and says why.
        QCOMPARE(tunnel().state(), TunnelState::Error);
        QCOMPARE(tunnel().lastErrorText(), QStringLiteral("TIMEOUT: recoverNetworking did not return in 0.3s"));
        // A repair that runs out of time ends the recovery before its start, so only the first
        // connect has been counted.
        QCOMPARE(EngineStandin::state()["starts"].get<int>(), 1);
        // The script goes first, so that the next repair does not hang as well; the release then
        // lets the call that is still stuck return.
        EngineStandin::unscript("TarvexRecoverNetworking");
        EngineStandin::release("TarvexRecoverNetworking");
        channel->deliver("wake");
        QTRY_COMPARE(count("TarvexRecoverNetworking"), 2);
        QTRY_VERIFY(!tunnel().recoveringFromWake());
    }

    // A press on connect while the wake's network repair is held in the
    // engine: the start comes after the repair's end, and there is one.
    void connectDuringTheRepairStartsAfterIt_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("woke disconnected") << false;
        QTest::newRow("woke connected") << true;
    }
    void connectDuringTheRepairStartsAfterIt()
    {
        QFETCH(bool, connected);
        // The repair's limit is far off: the held repair holds the lane.
        TunnelTimings timings = fastTimings();
        timings.repairLimit = std::chrono::minutes(5);
        // The service goes before the fixture whose clock it was given; makeService() then binds a
        // new one to the new tunnel, on the same channel.
        events.reset();
        f = std::make_unique<TunnelFixture>(timings);
        makeService();
        tunnel().setDesktopVpnEnabled(false);
        f->wait(tunnel().addConfig(localServer()));
        if (connected)
            f->wait(tunnel().connect());
        EngineStandin::calls(nullptr, true);
        EngineStandin::script("TarvexRecoverNetworking", {{"hold", 1}});
        channel->deliver("wake");
        QTRY_COMPARE(count("TarvexRecoverNetworking"), 1);
        // The task runs up to its first wait at once, so the press is made while the repair is
        // held. Waiting for it before the release below would get nowhere, as its start stands
        // behind the repair.
        QCoro::Task<void> connecting = tunnel().connect();
        EngineStandin::release("TarvexRecoverNetworking");
        f->wait(std::move(connecting));
        QTRY_VERIFY(!tunnel().recoveringFromWake());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        const Json starts = calls("TarvexStartTunnel");
        // With the tunnel up before the wake, both the recovery and the press want a start, and
        // they must share one.
        QCOMPARE(starts.size(), 1u);
        QVERIFY(seqOf(starts[0]) > doneOf(calls("TarvexRecoverNetworking")[0]));
        // Only a tunnel that was up has to be stopped before the repair.
        QCOMPARE(engineCalls(), connected ? (QStringList{"TarvexStopTunnel", "TarvexRecoverNetworking", "TarvexStartTunnel"})
                                          : (QStringList{"TarvexRecoverNetworking", "TarvexStartTunnel"}));
    }

    void wakeWhileDisconnectedOnlyRepairs()
    {
        channel->deliver("wake");
        QTRY_COMPARE(EngineStandin::state()["recoveries"].get<int>(), 1);
        // Leaves time for a start after the repair, which would then appear in the list.
        QTest::qWait(50);
        QCOMPARE(engineCalls(), QStringList{"TarvexRecoverNetworking"});
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
    }

    void foregroundOutsideAConnectDoesNothing()
    {
        channel->deliver("didBecomeActive");
        f->wait(tunnel().connect());
        EngineStandin::calls(nullptr, true);
        channel->deliver("didBecomeActive");
        QTest::qWait(80);
        QCOMPARE(engineCalls(), QStringList());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
    }

    void foregroundDuringAConnectRecoversAfterIt()
    {
        // The delay keeps the tunnel in Connecting long enough for the foreground event to arrive
        // in the middle.
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 150}});
        auto connecting = tunnel().connect();
        QCOMPARE(tunnel().state(), TunnelState::Connecting);
        channel->deliver("didBecomeActive");
        f->wait(std::move(connecting));
        // The first start is the user's connect, the second the recovery that the foreground event
        // asked for.
        QTRY_COMPARE(EngineStandin::state()["starts"].get<int>(), 2);
        QTRY_COMPARE(tunnel().state(), TunnelState::Connected);
        QCOMPARE(engineCalls(), (QStringList{"TarvexStartTunnel", "TarvexStopTunnel", "TarvexRecoverNetworking",
                                             "TarvexStartTunnel"}));
        // The event does not cut the running connect short: the stop begins only after the first
        // start has returned.
        QVERIFY(seqOf(calls("TarvexStopTunnel")[0]) > doneOf(calls("TarvexStartTunnel")[0]));
    }

    void failedRecoveryIsLoggedAndTheNextWakeTriesAgain()
    {
        f->wait(tunnel().connect());
        // The reply text makes the start fail, so the recovery gets through its stop and repair
        // and then ends in Error.
        EngineStandin::script("TarvexStartTunnel", {{"reply", "server gone"}});
        channel->deliver("wake");
        QTRY_COMPARE(tunnel().state(), TunnelState::Error);
        // The failed start ends the recovery a turn of the event loop later;
        // a wake that comes while it still runs is dropped on purpose.
        QTRY_VERIFY(!tunnel().recoveringFromWake());
        EngineStandin::unscript("TarvexStartTunnel");
        // Not up before this wake: only the repair.
        channel->deliver("wake");
        // One repair for each wake. The second stops there, since a tunnel in Error was not up,
        // and the state stays as the failed start left it.
        QTRY_COMPARE(EngineStandin::state()["recoveries"].get<int>(), 2);
        QCOMPARE(tunnel().state(), TunnelState::Error);
    }

    void willSleepStopsTheProbesOnly()
    {
        f->wait(tunnel().connect());
        QVERIFY(tunnel().monitorRunning());
        channel->deliver("willSleep");
        // Read straight after the delivery: the probes have to stop before deliver() returns,
        // without a turn of the event loop.
        QVERIFY(!tunnel().monitorRunning());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), true);
        // The resolver keeps every host it was asked for, so a list that does not grow during the
        // pause means that no probe ran.
        const qsizetype probes = f->resolver->hosts.size();
        QTest::qWait(100);
        QCOMPARE(f->resolver->hosts.size(), probes);
    }

    void rebindingDropsTheEarlierSubscription()
    {
        HostChannel other;
        SystemEventService second(other, f->clock, std::chrono::hours(1));
        // The first service stays alive and still hears its channel; only the tunnel's
        // subscription moves to the second one.
        tunnel().bindSystemEvents(second);
        channel->deliver("wake");
        QTest::qWait(50);
        QCOMPARE(EngineStandin::state()["recoveries"].get<int>(), 0);
        other.deliver("wake");
        QTRY_COMPARE(EngineStandin::state()["recoveries"].get<int>(), 1);
    }

    // ---- connectivity monitor ----

    void probeFailuresMeanNetworkLost_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("look-up fails") << int(FakeNameResolver::Answer::Fails);
        QTest::newRow("look-up throws") << int(FakeNameResolver::Answer::Throws);
    }
    void probeFailuresMeanNetworkLost()
    {
        QFETCH(int, answer);
        f->wait(tunnel().connect());
        // Waits for a first look-up, so that the probes are known to run before their answer is
        // changed.
        QTRY_VERIFY(!f->resolver->hosts.isEmpty());
        QCOMPARE(f->resolver->hosts[0], connectivityProbeHost());
        QVERIFY(!tunnel().networkLost());
        // The answer can change while the monitor runs; the next probes meet the new one.
        f->resolver->answer = FakeNameResolver::Answer(answer);
        QTRY_VERIFY(tunnel().networkLost());
        // Back again: the flag clears; the tunnel is up, so no second connect.
        tunnel().setAutoConnect(true);
        f->resolver->answer = FakeNameResolver::Answer::Resolves;
        QTRY_VERIFY(!tunnel().networkLost());
        // Still the first connect's start: auto-connect is on when the network returns, but has
        // nothing to do for a tunnel that never went down.
        QCOMPARE(EngineStandin::state()["starts"].get<int>(), 1);
        // A disconnect ends the probes.
        f->wait(tunnel().disconnect());
        QVERIFY(!tunnel().monitorRunning());
    }
};

QTEST_GUILESS_MAIN(SystemEventsTest)
#include "SystemEventsTest.moc"
