// Runs of the speed-test service through the stand-in engine's SOCKS5
// listener and its built-in speed-test endpoint, with the endpoint's and the
// listener's faults scripted through the stand-in's control export.

#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"
#include "platform/PreferenceStore.h"
#include "speedtest/SpeedTestHistory.h"
#include "speedtest/SpeedTestRun.h"
#include "speedtest/StandinSpeedEndpoint.h"
#include "speedtest/SpeedTestService.h"

#include <QCoroTask>
#include <QTest>

using namespace tarvex;
using namespace std::chrono_literals;
using tarvex::test::EngineStandin;
using Phase = SpeedTestPhase;

namespace {

// Short limits, so that the scripted faults end the run soon.
SpeedTestTimings fastTimings()
{
    SpeedTestTimings t = test::standinRunTimings();
    t.socksGreetingLimit = 500ms;
    t.socksReplyLimit = 500ms;
    // The timeout error quotes this limit in its text ("Timed out after 300 ms waiting for the
    // latency echo"), so the row in scriptedFaults_data() has to change with it.
    t.echoLimit = 300ms;
    return t;
}

using Outcome = test::SpeedTestOutcome;

Outcome runToEnd(const SpeedTestService& service, const QString& listen)
{
    return test::runSpeedTest(service, listen, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1:443"));
}

TunnelConfig loopbackConfig()
{
    TunnelConfig c;
    c.server = QStringLiteral("127.0.0.1:443");
    // Port 0 lets the system pick a free port, so the real address is known only once the tunnel
    // runs; init() asks the service for it.
    c.listen = QStringLiteral("127.0.0.1:0");
    return c;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so every
// case starts with a new preference store and a newly started tunnel.
class SpeedTestEngineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreferenceStore> prefs;
    QString listen;

    // Builds a new service on each call, over the store the test currently holds. Two runs in one
    // test therefore share one history, and prefs must be set before the first call.
    SpeedTestService service() const { return SpeedTestService(*prefs, SpeedTestSettings{{}, fastTimings()}); }

private Q_SLOTS:
    void initTestCase() { TarvexFFI::init(); }

    void init()
    {
        test::resetStandinSpeedEndpoint();
        prefs = std::make_unique<PreferenceStore>();
        const std::optional<QString> error = QCoro::waitFor(TarvexBridge::startTunnel(loopbackConfig()));
        // A failed check here ends init() before the address is resolved, and Qt Test then skips
        // the test function instead of running it without a tunnel.
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        listen = QCoro::waitFor(service().resolveSocksListen());
    }

    void cleanup()
    {
        EngineStandin::reset();
        prefs.reset();
    }

    void listenAddressComesFromTheEngine()
    {
        QVERIFY(listen.startsWith(QStringLiteral("127.0.0.1:")));
        // The configuration asked for port 0, so agreement with the engine's own state shows that
        // the service reports the port really bound.
        QCOMPARE(listen, QString::fromStdString(EngineStandin::state()["listen"].get<std::string>()));
        QCoro::waitFor(TarvexBridge::stopTunnel());
        // Without a running tunnel the service answers with an empty address.
        QCOMPARE(QCoro::waitFor(service().resolveSocksListen()), QString());
    }

    void runThroughTheListener()
    {
        const Outcome out = runToEnd(service(), listen);
        QCOMPARE(out.results.size(), 1);
        QVERIFY2(!out.sample().error, qPrintable(out.sample().error.value_or(QString())));
        QCOMPARE(out.phaseStarts(), (QList<Phase>{Phase::latency, Phase::download, Phase::upload, Phase::done}));
        QVERIFY(out.sample().latencyMs > 0);
        QVERIFY(out.sample().downloadMbps > 0);
        QVERIFY(out.sample().downloadPeakMbps > 0);
        QVERIFY(out.sample().uploadMbps > 0);
        // Compares whole results, so the stored entry must equal the delivered one in every field
        // that their comparison covers.
        QCOMPARE(SpeedTestHistory(*prefs).load(), out.results);
        // The endpoint's bytes went through the tunnel's listener.
        QVERIFY(EngineStandin::state()["bytes_down"].get<qint64>() > 0);
    }

    void scriptedFaults_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<Phase>>("phases");
        // The first connection is made in the latency phase, so a fault there leads straight to
        // the error event and no download event appears.
        const QList<Phase> failedAtOnce{Phase::latency, Phase::error};
        QTest::newRow("greeting refused") << QByteArray(R"({"socks_greeting":[5,255]})")
                                          << "Exception: SOCKS5 no-auth not accepted" << failedAtOnce;
        QTest::newRow("connect refused") << QByteArray(R"({"socks_reply":5})")
                                         << "Exception: SOCKS5 CONNECT failed (rep=5)" << failedAtOnce;
        QTest::newRow("latency endpoint silent")
            << QByteArray(R"({"speed":{"latency":"silent"}})")
            << "Timed out after 300 ms waiting for the latency echo" << failedAtOnce;
    }

    void scriptedFaults()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, error);
        QFETCH(QList<Phase>, phases);
        // The tunnel is already running from init(), so the fault reaches a live engine and must
        // be set before the run starts.
        EngineStandin::set(json::parse(settings.constData()));
        const Outcome out = runToEnd(service(), listen);
        QCOMPARE(out.results.size(), 1);
        // Comparing with a whole failed sample also proves that no partial measurement is left
        // beside the error text.
        QCOMPARE(out.sample(), SpeedTestSample::failed(error));
        QCOMPARE(out.phaseStarts(), phases);
        QVERIFY(SpeedTestHistory(*prefs).load().isEmpty());
    }

    void latencyEndpointClosingAfterHeader()
    {
        // A close is treated differently from silence: it means no round trip, giving zeros and a
        // run that goes on, while the "silent" row above ends in a timeout.
        EngineStandin::set({{"speed", {{"latency", "close"}}}});
        const Outcome out = runToEnd(service(), listen);
        QCOMPARE(out.results.size(), 1);
        QVERIFY2(!out.sample().error, qPrintable(out.sample().error.value_or(QString())));
        QCOMPARE(out.sample().latencyMs, 0.0);
        QCOMPARE(out.sample().jitterMs, 0.0);
        QVERIFY(out.sample().downloadMbps > 0);
        QVERIFY(out.sample().uploadMbps > 0);
        QCOMPARE(out.phaseStarts().last(), Phase::done);
        QCOMPARE(SpeedTestHistory(*prefs).load().size(), 1);
    }

    void downloadEndpointSilentEndsAtTheLimit()
    {
        EngineStandin::set({{"speed", {{"download", "silent"}}}});
        const Outcome out = runToEnd(service(), listen);
        QVERIFY(!out.sample().error);
        QCOMPARE(out.sample().downloadMbps, 0.0);
        // phaseMs() gives -1 when no later phase followed, so this lower bound also catches a run
        // that got stuck in the download.
        QVERIFY2(out.phaseMs(Phase::download) >= 400, qPrintable(QString::number(out.phaseMs(Phase::download))));
        QCOMPARE(out.phaseStarts().last(), Phase::done);
    }

    void uploadCountThatNeverComes()
    {
        // With the count, the upload phase ends when it arrives; without it,
        // the client waits out the count's limit and uses what it queued.
        const Outcome counted = runToEnd(service(), listen);
        QVERIFY(!counted.sample().error);
        EngineStandin::set({{"speed", {{"upload", "no_count"}}}});
        const Outcome queued = runToEnd(service(), listen);
        QVERIFY2(!queued.sample().error, qPrintable(queued.sample().error.value_or(QString())));
        QVERIFY(queued.sample().uploadMbps > 0);
        QVERIFY(queued.sample().uploadPeakMbps > 0);
        const qint64 withCount = counted.phaseMs(Phase::upload);
        const qint64 withoutCount = queued.phaseMs(Phase::upload);
        // The dividing line is 550 ms: the run with the count must finish its upload phase below
        // it, the run without the count at or above it.
        QVERIFY2(withoutCount >= 150 + 400 && withCount < 150 + 400,
                 qPrintable(QStringLiteral("%1 / %2").arg(withCount).arg(withoutCount)));
        QCOMPARE(SpeedTestHistory(*prefs).load().size(), 2);
    }
};

QTEST_GUILESS_MAIN(SpeedTestEngineTest)
#include "SpeedTestEngineTest.moc"
