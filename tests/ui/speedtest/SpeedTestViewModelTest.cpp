// The speed-test screen's view-model against the stand-in engine: runs go
// through the engine's SOCKS5 listener to its built-in endpoint, and a test
// over all servers switches the real tunnel controller from server to server.

#include "fixtures/TunnelFixture.h"

#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "l10n/L10n.h"
#include "speedtest/SpeedTestHistory.h"
#include "speedtest/StandinSpeedEndpoint.h"
#include "ui/Notices.h"
#include "ui/screens/speedtest/SpeedTestViewModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

using namespace tarvex;
using namespace tarvex::test;
using Phase = SpeedTestPhase;

namespace {

TunnelTimings tunnelTimings()
{
    TunnelTimings t = fastTimings();
    // Far above the engine calls the tests slow down on purpose.
    t.startLimit = 5s;
    t.stopLimit = 5s;
    return t;
}

SpeedTestScreenTimings screenTimings()
{
    SpeedTestScreenTimings t;
    t.connectWait = 2s;
    t.connectPoll = 20ms;
    t.runLimit = 10s;
    return t;
}

QString server(int n) { return QStringLiteral("127.0.0.1:") + QString::number(1000 + n); }

} // namespace

class SpeedTestViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    std::unique_ptr<TunnelFixture> f;
    std::unique_ptr<SpeedTestViewModel> vm;

    TunnelProvider& tunnel() { return *f->tunnel; }
    const AppLocalizations& m() { return l10n->messages(); }

    void makeViewModel(SpeedTestTimings run = standinRunTimings())
    {
        vm = std::make_unique<SpeedTestViewModel>(&tunnel(), f->prefs, SpeedTestSettings{{}, run}, screenTimings());
        QTRY_VERIFY(!vm->historyState()->busy());
    }
    void addServers(int n)
    {
        for (int i = 1; i <= n; ++i)
            f->wait(tunnel().addConfig(localServer(server(i))));
        f->wait(tunnel().selectConfig(0));
    }
    bool connectTunnel()
    {
        f->wait(tunnel().connect());
        return tunnel().state() == TunnelState::Connected;
    }
    bool waitForEnd(int timeoutMs = 20'000)
    {
        QSignalSpy ended(vm.get(), &SpeedTestViewModel::testEnded);
        return ended.wait(timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TarvexFFI::init();
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void init()
    {
        resetStandinSpeedEndpoint();
        f = std::make_unique<TunnelFixture>(tunnelTimings());
    }
    void cleanup()
    {
        vm.reset();
        f.reset();
        EngineStandin::reset();
    }

    void nothingStartsWithoutAConnection()
    {
        addServers(1);
        makeViewModel();
        QVERIFY(!vm->connected());
        QVERIFY(!vm->canStart());
        QVERIFY2(!vm->canRunAll(), "one server: nothing to compare");
        QCOMPARE(vm->bigNumber(), QStringLiteral("— Mbps"));
        QCOMPARE(vm->phaseLabel(), QStringLiteral("Ready"));

        // Two servers: "All servers" is offered while disconnected, and pressing it says why nothing runs.
        f->wait(tunnel().addConfig(localServer(server(2))));
        QVERIFY(vm->canRunAll());
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm->runAll();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), m().speedTestNotConnected());
        QVERIFY(!vm->running());
        QCOMPARE(count("TarvexStartTunnel"), 0);
    }

    void runOnTheActiveServerThroughTheListener()
    {
        addServers(1);
        QVERIFY(connectTunnel());
        makeViewModel();
        QVERIFY(vm->canStart());
        QList<Phase> phases;
        QStringList duringLatency;
        connect(vm.get(), &SpeedTestViewModel::progressChanged, this, [&] {
            if (phases.isEmpty() || phases.last() != vm->phase())
                phases.push_back(vm->phase());
            if (vm->running() && vm->phase() == Phase::latency)
                duringLatency.push_back(vm->bigNumber());
        });
        vm->start();
        QVERIFY(vm->running());
        QVERIFY(vm->canStart()); // the button stops the run now
        QVERIFY2(vm->badgeText().isEmpty(), "no badge for one server");
        QVERIFY(waitForEnd());

        QCOMPARE(vm->results().size(), 1);
        const SpeedTestSample& s = vm->results().first().sample;
        QVERIFY2(!s.error, qPrintable(s.error.value_or(QString())));
        QVERIFY(s.downloadMbps > 0);
        QVERIFY(s.downloadPeakMbps >= s.downloadMbps);
        QCOMPARE(vm->results().first().serverAddress, server(1));
        QCOMPARE(vm->currentLabel(), QStringLiteral("127.0.0.1"));
        QVERIFY(phases.contains(Phase::latency) && phases.contains(Phase::download) && phases.contains(Phase::upload));
        QCOMPARE(vm->phase(), Phase::done);
        QCOMPARE(vm->phaseLabel(), m().speedTestDone());
        // "Done" over a full bar and three done phases.
        QCOMPARE(vm->progress(), 1.0);
        QCOMPARE(vm->chipStates(), QVariantList({int(SpeedTestChipQml::Done), int(SpeedTestChipQml::Done),
                                                 int(SpeedTestChipQml::Done)}));
        QVERIFY(!vm->running());
        // No rate is known while the latency is measured: no "0.0 Mbps".
        QVERIFY(!duringLatency.isEmpty());
        for (const QString& shown : duringLatency)
            QCOMPARE(shown, QStringLiteral("— Mbps"));
        QCOMPARE(vm->bigNumber(), QString::number(s.downloadMbps, 'f', 1) + QStringLiteral(" Mbps"));

        QCOMPARE(vm->leaderboard()->rowCount(), 1);
        const QModelIndex row = vm->leaderboard()->index(0, 0);
        QCOMPARE(row.data(SpeedTestResultModel::RankRole).toInt(), 1);
        QVERIFY(row.data(SpeedTestResultModel::SummaryRole).toString().startsWith(QStringLiteral("Download: ")));
        // The finished test is read back from the history.
        QTRY_COMPARE(vm->historyResults().size(), 1);
        QCOMPARE(vm->history()->rowCount(), 1);
        QVERIFY(EngineStandin::state()["bytes_down"].get<qint64>() > 0);
    }

    void stopDuringTheMeasurementStillTakesItsResult()
    {
        addServers(1);
        QVERIFY(connectTunnel());
        makeViewModel();
        vm->start();
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), Phase::download, 5000);
        QSignalSpy ended(vm.get(), &SpeedTestViewModel::testEnded);
        vm->stop();
        QVERIFY(!vm->running());
        QCOMPARE(vm->phaseLabel(), QStringLiteral("Ready"));
        QCOMPARE(vm->progress(), 0.0);
        QVERIFY(ended.wait(2000) || ended.size() == 1);
        // The engine's measurement goes on to its end and its result still shows.
        QTRY_COMPARE_WITH_TIMEOUT(vm->results().size(), 1, 5000);
        QCOMPARE(vm->leaderboard()->rowCount(), 1);
        QCOMPARE(vm->phase(), Phase::idle);
    }

    // A tunnel that drops during a phase cuts the phase short: the run is a
    // failure in the leaderboard, never a (fast) result in the history.
    // Stopped through the controller, or gone under it in the engine before
    // the controller has heard.
    void droppedTunnelFailsTheRun_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("behindTheController");
        QTest::addColumn<QString>("error");
        for (const bool behind : {false, true}) {
            const char* how = behind ? "listener gone" : "tunnel stopped";
            QTest::addRow("download, %s", how) << Phase::download << behind
                                               << "Exception: the tunnel went down during the download";
            QTest::addRow("upload, %s", how) << Phase::upload << behind
                                             << "Exception: the tunnel went down during the upload";
        }
    }
    void droppedTunnelFailsTheRun()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, behindTheController);
        QFETCH(QString, error);
        // Phases of a second, so that the drop lands inside one.
        EngineStandin::set({{"speed", {{"second_ms", 1000}}}});
        SpeedTestTimings run = standinRunTimings();
        run.downloadDuration = run.downloadDeadline = run.uploadDuration = 1000ms;
        run.downloadLimit = 3000ms;
        run.uploadCountLimit = 1000ms;
        addServers(1);
        QVERIFY(connectTunnel());
        makeViewModel(run);
        vm->start();
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), phase, 5000);
        QTest::qWait(200);
        // The run may end while the stop is awaited.
        QSignalSpy ended(vm.get(), &SpeedTestViewModel::testEnded);
        if (behindTheController)
            QVERIFY(!QCoro::waitFor(TarvexBridge::stopTunnel()));
        else
            tunnel().disconnectTunnel();
        QVERIFY(ended.size() == 1 || ended.wait(20'000));

        QCOMPARE(vm->results().size(), 1);
        QCOMPARE(vm->results().first().sample, SpeedTestSample::failed(error));
        QCOMPARE(vm->leaderboard()->index(0, 0).data(SpeedTestResultModel::SummaryRole).toString(), error);
        QTest::qWait(100);
        QVERIFY(vm->historyResults().isEmpty());
        QVERIFY(SpeedTestHistory(f->prefs).load().isEmpty());
    }

    void allServersCountsThrough()
    {
        addServers(3);
        f->wait(tunnel().selectConfig(1));
        QVERIFY(connectTunnel());
        makeViewModel();
        QVERIFY(vm->canRunAll());

        QStringList badges;
        QMap<int, QPair<double, double>> progressByServer; // lowest and highest seen per server
        connect(vm.get(), &SpeedTestViewModel::changed, this, [&] {
            if (!vm->badgeText().isEmpty() && (badges.isEmpty() || badges.last() != vm->badgeText()))
                badges.push_back(vm->badgeText());
        });
        connect(vm.get(), &SpeedTestViewModel::progressChanged, this, [&] {
            if (!vm->running())
                return;
            auto it = progressByServer.find(vm->serverIndex());
            if (it == progressByServer.end())
                progressByServer.insert(vm->serverIndex(), {vm->progress(), vm->progress()});
            else
                *it = {std::min(it->first, vm->progress()), std::max(it->second, vm->progress())};
        });
        vm->runAll();
        QVERIFY(waitForEnd(30'000));

        QCOMPARE(badges, (QStringList{QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")}));
        for (int i = 1; i <= 3; ++i) {
            const auto [low, high] = progressByServer.value(i);
            QVERIFY2(low >= (i - 1) / 3.0 - 1e-9 && high <= i / 3.0 + 1e-9,
                     qPrintable(QStringLiteral("server %1: %2..%3").arg(i).arg(low).arg(high)));
        }
        QCOMPARE(vm->results().size(), 3);
        QStringList tested;
        for (const SpeedTestResult& r : vm->results()) {
            QVERIFY2(!r.sample.error, qPrintable(r.sample.error.value_or(QString())));
            tested << r.serverAddress;
        }
        QCOMPARE(tested, (QStringList{server(1), server(2), server(3)}));
        QCOMPARE(vm->leaderboard()->rowCount(), 3);
        // The first start and a switch to each server in list order (the
        // second one too, since the first was switched to); no way back.
        QCOMPARE(tunnel().activeIndex(), 2);
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        QCOMPARE(count("TarvexStartTunnel"), 1 + 3);
        QVERIFY(vm->canStart());
    }

    // However a test over all servers ends (at its end, by Stop during the
    // second server's measurement, or with the screen left then), the tunnel
    // stays connected to the last server switched to and nothing more starts.
    void allServersLeavesTheTunnelOnTheLastServerTested_data()
    {
        QTest::addColumn<int>("servers");
        QTest::addColumn<QString>("end");
        for (const int n : {2, 3}) {
            for (const char* end : {"end", "stop", "leave"})
                QTest::addRow("%d servers, %s", n, end) << n << QString::fromLatin1(end);
        }
    }
    void allServersLeavesTheTunnelOnTheLastServerTested()
    {
        QFETCH(int, servers);
        QFETCH(QString, end);
        addServers(servers); // the first one active
        QVERIFY(connectTunnel());
        makeViewModel();
        vm->runAll();
        int last = servers - 1;
        if (end == QLatin1String("end")) {
            QVERIFY(waitForEnd(30'000));
            QCOMPARE(vm->results().size(), servers);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(vm->serverIndex() == 2 && vm->phase() == Phase::download, 10'000);
            last = 1;
            if (end == QLatin1String("stop")) {
                QSignalSpy ended(vm.get(), &SpeedTestViewModel::testEnded);
                vm->stop();
                QVERIFY(ended.size() == 1 || ended.wait(10'000));
                QVERIFY(!vm->running());
            } else {
                vm.reset();
            }
            QTest::qWait(300); // nothing more is started meanwhile
        }
        QCOMPARE(tunnel().activeIndex(), last);
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        QCOMPARE(count("TarvexStartTunnel"), 1 + last);
        const Json lastStart = calls("TarvexStartTunnel").back();
        QVERIFY2(json::writeQ(lastStart).contains(server(last + 1)), qPrintable(json::writeQ(lastStart)));
    }

    // Stop, or leaving the screen, while the tunnel is switched to the second
    // server: the switch completes and the tunnel stays up there; no run on
    // it and no switch to the third.
    void aSwitchUnderWayCompletes_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QByteArray>("slowCall");
        for (const char* end : {"stop", "leave"}) {
            QTest::addRow("%s while the old server goes down", end) << QString::fromLatin1(end) << QByteArray("TarvexStopTunnel");
            QTest::addRow("%s while the new server comes up", end) << QString::fromLatin1(end) << QByteArray("TarvexStartTunnel");
        }
    }
    void aSwitchUnderWayCompletes()
    {
        QFETCH(QString, end);
        QFETCH(QByteArray, slowCall);
        addServers(3);
        QVERIFY(connectTunnel());
        makeViewModel();
        // Every later call of that kind takes a while, so the end lands during the switch.
        EngineStandin::script(slowCall.constData(), {{"delay_ms", 300}});
        vm->runAll();
        const TunnelState during = slowCall == "TarvexStopTunnel" ? TunnelState::Disconnecting : TunnelState::Connecting;
        QTRY_VERIFY_WITH_TIMEOUT(vm->serverIndex() == 2 && tunnel().state() == during, 10'000);
        QCOMPARE(vm->results().size(), 1);
        if (end == QLatin1String("stop")) {
            QSignalSpy ended(vm.get(), &SpeedTestViewModel::testEnded);
            vm->stop();
            QVERIFY(!vm->running());
            QCOMPARE(vm->phaseLabel(), QStringLiteral("Ready"));
            QVERIFY(ended.size() == 1 || ended.wait(10'000));
            QCOMPARE(vm->results().size(), 1);
        } else {
            vm.reset();
        }
        QTRY_VERIFY_WITH_TIMEOUT(tunnel().activeIndex() == 1 && tunnel().state() == TunnelState::Connected, 10'000);
        QTest::qWait(300); // nothing more is started meanwhile
        QCOMPARE(count("TarvexStartTunnel"), 1 + 1);
        for (const Json& call : calls("TarvexStartTunnel"))
            QVERIFY(!json::writeQ(call).contains(server(3)));
    }

    // The power button during "All servers": the run ends there, and neither
    // the next server nor the earlier one is started after it.
    void userStopEndsTheRunAndStartsNothing_data()
    {
        QTest::addColumn<bool>("duringSwitch");
        QTest::newRow("during a measurement") << false;
        QTest::newRow("during a switch") << true;
    }
    void userStopEndsTheRunAndStartsNothing()
    {
        QFETCH(bool, duringSwitch);
        addServers(3);
        QVERIFY(connectTunnel());
        makeViewModel();
        if (duringSwitch)
            EngineStandin::script("TarvexStopTunnel", {{"delay_ms", 150}});
        vm->runAll();
        if (duringSwitch) {
            QTRY_VERIFY_WITH_TIMEOUT(vm->serverIndex() == 2 && tunnel().state() == TunnelState::Disconnecting, 10'000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(vm->serverIndex() == 2 && tunnel().activeIndex() == 1
                                         && tunnel().state() == TunnelState::Connected,
                                     10'000);
        }
        const int startsBefore = count("TarvexStartTunnel");
        tunnel().disconnectTunnel();
        QVERIFY(waitForEnd(10'000));
        QTest::qWait(300);
        QVERIFY(!vm->running());
        QCOMPARE(count("TarvexStartTunnel"), startsBefore);
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        for (const Json& call : calls("TarvexStartTunnel"))
            QVERIFY(!json::writeQ(call).contains(server(3)));
    }

    void aServerChosenMeanwhileIsLeftAlone()
    {
        addServers(3);
        QVERIFY(connectTunnel());
        makeViewModel();
        vm->runAll();
        QTRY_VERIFY_WITH_TIMEOUT(vm->serverIndex() == 2 && tunnel().activeIndex() == 1
                                     && tunnel().state() == TunnelState::Connected,
                                 10'000);
        // The user picks the third server while the second one is measured.
        vm->stop();
        f->wait(tunnel().selectConfig(2));
        QVERIFY(waitForEnd(10'000));
        QCOMPARE(tunnel().activeIndex(), 2);
        QCOMPARE(count("TarvexStartTunnel"), 2);
    }

    void clearingTheHistoryShowsTheEmptyText()
    {
        addServers(1);
        SpeedTestResult stored;
        stored.timestamp = QDateTime::currentDateTime();
        stored.serverLabel = QStringLiteral("de1");
        stored.serverAddress = QStringLiteral("de1:443");
        stored.sample.downloadMbps = 40;
        SpeedTestHistory(f->prefs).add(stored);
        makeViewModel();
        QCOMPARE(vm->historyState()->phase(), LoadState::Loaded);
        QCOMPARE(vm->history()->rowCount(), 1);
        QCOMPARE(vm->history()->index(0, 0).data(SpeedTestResultModel::LabelRole).toString(), QStringLiteral("de1"));
        vm->clearHistory();
        QTRY_COMPARE(vm->historyState()->phase(), LoadState::Empty);
        QCOMPARE(vm->historyState()->text(), QStringLiteral("No tests yet — run one above to see it here."));
        QCOMPARE(vm->history()->rowCount(), 0);
        QVERIFY(SpeedTestHistory(f->prefs).load().isEmpty());
    }

    void theEventLoopKeepsRunningDuringATest()
    {
        // Phases long enough that a transfer holding the thread would show.
        EngineStandin::set({{"speed", {{"second_ms", 1000}}}});
        SpeedTestTimings t = standinRunTimings();
        t.downloadDuration = 1500ms;
        t.downloadDeadline = 1500ms;
        t.downloadLimit = 3000ms;
        t.uploadDuration = 1500ms;
        t.sampleInterval = 250ms;
        addServers(1);
        QVERIFY(connectTunnel());
        makeViewModel(t);

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticker.start();
        vm->start();
        QVERIFY(waitForEnd(20'000));
        ticker.stop();
        QVERIFY2(!vm->results().first().sample.error, qPrintable(vm->results().first().sample.error.value_or(QString())));
        QVERIFY2(clock.elapsed() > 3000, "the run lasted long enough to tell");
        QVERIFY2(longestGap < 500, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
    }
};

QTEST_GUILESS_MAIN(SpeedTestViewModelTest)
#include "SpeedTestViewModelTest.moc"
