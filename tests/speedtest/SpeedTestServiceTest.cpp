// Runs of the speed-test service against loopback peers written here: the
// direct path to an endpoint, and the SOCKS5 path through a scripted proxy.

#include "platform/PreferenceStore.h"
#include "speedtest/LoopbackServers.h"
#include "speedtest/SpeedTestHistory.h"
#include "speedtest/SpeedTestPhases.h"
#include "speedtest/SpeedTestRun.h"
#include "speedtest/SpeedTestService.h"
#include "fakes/FakeClock.h"

#include <QPointer>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;
using Phase = SpeedTestPhase;
using B = LoopbackEndpoint::Behaviour;
// Milliseconds since the start and the bytes counted by then.
using Steps = QList<QPair<int, qint64>>;

namespace {

// Timings of a few hundred milliseconds keep each run short. Several tests rely on the exact
// numbers: the error texts quote the 300 ms limits, and the download and upload tests compute
// their bounds from these durations. A limit not set here keeps its default, and a test that needs
// another value changes its own copy.
SpeedTestTimings fastTimings()
{
    SpeedTestTimings t;
    t.directConnectLimit = 1000ms;
    t.socksConnectLimit = 1000ms;
    t.socksGreetingLimit = 300ms;
    t.socksReplyLimit = 300ms;
    t.latencyExchanges = 4;
    t.echoLimit = 300ms;
    t.echoGap = 5ms;
    t.downloadDuration = 200ms;
    // The deadline ends the phase only when a chunk arrives after it, so a silent endpoint never
    // triggers it.
    t.downloadDeadline = 200ms;
    // The limit ends the phase even when nothing arrives, and therefore has to lie beyond the
    // deadline.
    t.downloadLimit = 400ms;
    t.uploadDuration = 200ms;
    // Without a count from the endpoint, the upload phase lasts about 200 ms of sending plus this
    // wait, the 0.5 s used in uploadWithoutCountUsesTheQueuedBytes().
    t.uploadCountLimit = 300ms;
    // A 200 ms transfer has room for several samples at this interval;
    // directRunMeasuresAndStores() needs at least two over the whole run.
    t.sampleInterval = 50ms;
    return t;
}

using Outcome = SpeedTestOutcome;

// The label and address only travel into the result. The peer comes from the service's settings
// when socksListen is empty, and otherwise from the proxy listening there.
Outcome runToEnd(const SpeedTestService& service, const QString& socksListen)
{
    return runSpeedTest(service, socksListen, QStringLiteral("de1.example"), QStringLiteral("de1.example:443"));
}

} // namespace

// Every test gets its own endpoint, proxy and preference store from init(), then scripts the peers
// before it starts a run. Faults and recorded headers thus never carry over from one test to the
// next.
class SpeedTestServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackEndpoint> endpoint;
    std::unique_ptr<LoopbackSocksProxy> proxy;
    std::unique_ptr<PreferenceStore> prefs;

    // Reads the ports from the current endpoint, so it may be called only after init() has made
    // one.
    SpeedTestService directService() const
    {
        return SpeedTestService(*prefs, SpeedTestSettings{endpoint->endpoint(), fastTimings()});
    }
    // Through the proxy, the endpoint keeps its fixed address and ports.
    SpeedTestService socksService() const { return SpeedTestService(*prefs, SpeedTestSettings{{}, fastTimings()}); }
    QList<SpeedTestResult> history() const { return SpeedTestHistory(*prefs).load(); }

private Q_SLOTS:
    void init()
    {
        endpoint = std::make_unique<LoopbackEndpoint>();
        // The proxy keeps a reference to the endpoint, which must therefore exist first.
        proxy = std::make_unique<LoopbackSocksProxy>(*endpoint);
        prefs = std::make_unique<PreferenceStore>();
    }
    void cleanup()
    {
        // Destroyed before the endpoint, so the proxy never holds a reference to an endpoint that
        // is gone.
        proxy.reset();
        endpoint.reset();
        prefs.reset();
    }

    void headerAndJitterArithmetic()
    {
        // The second byte carries the seconds and is kept between 1 and 30: 0 becomes 1, 8 stays,
        // and 45 becomes 0x1e, which is 30.
        QCOMPARE(speedtest::modeHeader(0), QByteArray("\x01\x01\x00\x00", 4));
        QCOMPARE(speedtest::modeHeader(8), QByteArray("\x01\x08\x00\x00", 4));
        QCOMPARE(speedtest::modeHeader(45), QByteArray("\x01\x1e\x00\x00", 4));
        QCOMPARE(speedtest::headerSeconds(8000ms), 8);
        // Less than a second still asks for one whole second, since the header cannot express 200
        // ms.
        QCOMPARE(speedtest::headerSeconds(200ms), 1);

        // The steps between neighbouring times are 10 and 20; their mean is 15 and each lies 5
        // away from it.
        QCOMPARE(speedtest::jitterOf({10, 20, 40}), 5.0);
        // Steps count without their sign: 20 up and 10 down give the same 5 as the line above.
        QCOMPARE(speedtest::jitterOf({10, 30, 20}), 5.0);
        // All three steps have the size 10, so nothing deviates and the jitter is 0 although the
        // times alternate.
        QCOMPARE(speedtest::jitterOf({10, 20, 10, 20}), 0.0);
        // One time has no step to compare, so the result is 0, as it is for an empty list.
        QCOMPARE(speedtest::jitterOf({10}), 0.0);
        QCOMPARE(speedtest::jitterOf({}), 0.0);
    }

    void peakCountsTheStretchAfterTheLastSample_data()
    {
        // Steps of (milliseconds passed, bytes counted so far) after the
        // start, with samples due every 250 ms; the phase ends after the last step.
        QTest::addColumn<Steps>("steps");
        // Mean over the whole time: 500,000 bytes are 4 Mbit, which in 40 ms makes 100 Mbit/s. In
        // the burst row, 12 Mbit in 600 ms make 20.
        QTest::addColumn<double>("mean");
        // Best single stretch: in the burst row the last 1,250,000 bytes are 10 Mbit in 100 ms, so
        // 100 Mbit/s, while the sampled stretches before it ran at only 4.
        QTest::addColumn<double>("peak");
        // Everything within the first interval: no sample was taken at all.
        QTest::newRow("shorter than one interval") << Steps{{40, 500'000}} << 100.0 << 100.0;
        // A slow sampled second, then a fast burst in the last 100 ms.
        QTest::newRow("burst after the last sample")
            << Steps{{250, 125'000}, {500, 250'000}, {600, 1'500'000}} << 20.0 << 100.0;
        // Steady: the last stretch is as fast as the rest.
        QTest::newRow("steady") << Steps{{250, 250'000}, {500, 500'000}} << 8.0 << 8.0;
        // Nothing came at all.
        QTest::newRow("nothing") << Steps{{300, 0}} << 0.0 << 0.0;
    }

    void peakCountsTheStretchAfterTheLastSample()
    {
        QFETCH(Steps, steps);
        QFETCH(double, mean);
        QFETCH(double, peak);
        FakeClock clock;
        QList<double> reported;
        // The sampler reads time from the fake clock alone, so the rates are exact and do not
        // depend on the machine's load.
        speedtest::RateSampler sampler(clock, 250ms, 8000ms, [&](double rate, double) { reported.push_back(rate); });
        int at = 0;
        qint64 total = 0;
        for (const auto& [ms, bytes] : steps) {
            // Steps give absolute times, so the clock moves by the difference: 250, 500 and 600
            // become advances of 250, 250 and 100 ms.
            clock.advance(ms - at);
            at = ms;
            total = bytes;
            sampler.sample(total);
        }
        // No time passes between the last step and this call, so the final stretch ends exactly at
        // the last step.
        const speedtest::Rates rates = sampler.finish(total);
        // qFuzzyCompare() is relative and useless against zero, which the "nothing" row expects;
        // adding 1 to both sides avoids that.
        QVERIFY2(qFuzzyCompare(rates.meanMbps + 1, mean + 1), qPrintable(QString::number(rates.meanMbps)));
        QVERIFY2(qFuzzyCompare(rates.peakMbps + 1, peak + 1), qPrintable(QString::number(rates.peakMbps)));
        QVERIFY(rates.peakMbps >= rates.meanMbps);
        // A rate already shown as progress must not exceed the final peak, or the screen would
        // have shown more than the result admits.
        for (double r : reported)
            QVERIFY(r <= rates.peakMbps);
    }

    void shortTransfersNeverReportAPeakBelowTheMean()
    {
        // Transfers shorter than one sampling interval, over real sockets.
        endpoint->behaviour.downloadFor = 30ms;
        endpoint->behaviour.uploadFor = 30ms;
        SpeedTestTimings t = fastTimings();
        // With one second between samples, no sample falls due during these transfers, so the peak
        // has to come from the closing stretch.
        t.sampleInterval = 1000ms;
        const Outcome out = runToEnd(SpeedTestService(*prefs, SpeedTestSettings{endpoint->endpoint(), t}), QString());
        QVERIFY2(!out.sample().error, qPrintable(out.sample().error.value_or(QString())));
        QVERIFY(out.sample().downloadMbps > 0);
        QVERIFY(out.sample().downloadPeakMbps >= out.sample().downloadMbps);
        QVERIFY(out.sample().uploadMbps > 0);
        QVERIFY(out.sample().uploadPeakMbps >= out.sample().uploadMbps);
    }

    void directRunMeasuresAndStores()
    {
        const Outcome out = runToEnd(directService(), QString());
        QVERIFY(out.closed);
        QCOMPARE(out.results.size(), 1);
        const SpeedTestResult& r = out.results.first();
        QVERIFY2(!r.sample.error, qPrintable(r.sample.error.value_or(QString())));
        QCOMPARE(r.serverLabel, QStringLiteral("de1.example"));
        QCOMPARE(r.serverAddress, QStringLiteral("de1.example:443"));
        QVERIFY(r.sample.latencyMs > 0);
        QVERIFY(r.sample.downloadMbps > 0);
        QVERIFY(r.sample.downloadPeakMbps > 0);
        QVERIFY(r.sample.uploadMbps > 0);
        QVERIFY(r.sample.uploadPeakMbps > 0);
        // The timestamp is taken from the real clock, so it is only checked to lie within 5 s of
        // now.
        QVERIFY(qAbs(r.timestamp.msecsTo(QDateTime::currentDateTime())) < 5000);

        QCOMPARE(out.phaseStarts(), (QList<Phase>{Phase::latency, Phase::download, Phase::upload, Phase::done}));
        QCOMPARE(out.events.first(), (SpeedTestProgress{Phase::latency, 0, 0}));
        QCOMPARE(out.events.last(), (SpeedTestProgress{Phase::done, 0, 0}));
        // Each phase opens with a zero event; its samples carry rates and growing fractions.
        int samples = 0;
        double lastFraction = 0;
        // Starts at 1 because each event is compared with the one before it; event 0 was checked
        // above.
        for (qsizetype i = 1; i < out.events.size(); ++i) {
            const SpeedTestProgress& e = out.events[i];
            if (e.phase != out.events[i - 1].phase) {
                QCOMPARE(e.value, 0.0);
                QCOMPARE(e.progress, 0.0);
                // Fractions grow within one phase only, so the comparison starts again from zero
                // at each phase change.
                lastFraction = 0;
                continue;
            }
            ++samples;
            QVERIFY(e.progress >= lastFraction && e.progress <= 1.0);
            QVERIFY(e.value >= 0);
            lastFraction = e.progress;
        }
        QVERIFY(samples >= 2);

        // Headers ask for whole seconds; latency first, then download, then upload.
        QCOMPARE(endpoint->headers.size(), 3);
        // The latency connection asks for 3 seconds; the two transfers ask for 1, the 200 ms
        // durations rounded up.
        QCOMPARE(endpoint->headers[0], qMakePair(LoopbackEndpoint::Mode::latency, QByteArray("\x01\x03\x00\x00", 4)));
        QCOMPARE(endpoint->headers[1], qMakePair(LoopbackEndpoint::Mode::download, QByteArray("\x01\x01\x00\x00", 4)));
        QCOMPARE(endpoint->headers[2], qMakePair(LoopbackEndpoint::Mode::upload, QByteArray("\x01\x01\x00\x00", 4)));

        QCOMPARE(history(), out.results);
    }

    void leavingTheStreamDoesNotStopTheRun()
    {
        QList<SpeedTestResult> results;
        // The service is a temporary that is gone after this statement, so the run has to carry on
        // without it.
        QPointer<SpeedTestProgressStream> stream = directService().run(
            QString(), QString(), QStringLiteral("x:1"), [&](const SpeedTestResult& r) { results.push_back(r); });
        int events = 0;
        QObject::connect(stream, &SpeedTestProgressStream::progress, [&] { ++events; });
        // Cancelled before the event loop has had a turn, so not even the opening latency event
        // may reach the listener.
        stream->cancel();
        // Runs the event loop until the result arrives; the callback is separate from the stream
        // and still fires after the cancel.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10'000);
        QVERIFY(!results.first().sample.error);
        QCOMPARE(events, 0);
        QCOMPARE(history().size(), 1);
        // The QPointer turns null when the stream is deleted, which shows that a cancelled stream
        // does not linger after its run.
        QTRY_VERIFY(stream.isNull());
    }

    // A run under way at a sign-out still hands its result to the screen,
    // but the next account's history does not get it; a run started after
    // the sign-out stores as usual.
    void aRunOutlivingTheSignOutStoresNothing()
    {
        QList<SpeedTestResult> results;
        QPointer<SpeedTestProgressStream> stream = directService().run(
            QString(), QString(), QStringLiteral("x:1"), [&](const SpeedTestResult& r) { results.push_back(r); });
        // Called before the event loop has had a turn, so the run has started but cannot have
        // finished or stored anything yet.
        SpeedTestHistory::forgetAccountResults(*prefs);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10'000);
        QVERIFY(!results.first().sample.error);
        QVERIFY(history().isEmpty());

        const Outcome next = runToEnd(directService(), QString());
        QCOMPARE(next.results.size(), 1);
        // Equality with the second run's results alone proves both things: the new run was stored,
        // and the earlier one did not slip in late.
        QCOMPARE(history(), next.results);
    }

    void latencyEndpointClosingAfterHeader()
    {
        // No round trip: latency and jitter 0, and the run goes on.
        endpoint->behaviour.latency = B::Latency::closeAfterHeader;
        const Outcome out = runToEnd(directService(), QString());
        QCOMPARE(out.results.size(), 1);
        QVERIFY(!out.sample().error);
        // An exact comparison is right here, because zero is the fixed value for no round trip and
        // not a measurement.
        QCOMPARE(out.sample().latencyMs, 0.0);
        QCOMPARE(out.sample().jitterMs, 0.0);
        QVERIFY(out.sample().downloadMbps > 0);
        QCOMPARE(out.phaseStarts().last(), Phase::done);
        QCOMPARE(history().size(), 1);
    }

    void latencyEndpointNotEchoingFailsTheRun()
    {
        // The endpoint never echoes, so the first exchange runs into the 300 ms echo limit and,
        // unlike a close, ends the whole run.
        endpoint->behaviour.latency = B::Latency::silent;
        const Outcome out = runToEnd(directService(), QString());
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.sample().error.value_or(QString()),
                 QStringLiteral("Timed out after 300 ms waiting for the latency echo"));
        // Equality with a freshly made failed sample shows that nothing but the error is set.
        QCOMPARE(out.sample(), SpeedTestSample::failed(*out.sample().error));
        QCOMPARE(out.phaseStarts(), (QList<Phase>{Phase::latency, Phase::error}));
        QVERIFY(history().isEmpty());
    }

    void downloadEndsAtTheDeadlineOrTheLimit_data()
    {
        QTest::addColumn<int>("behaviour");
        // The lower bounds sit 10 ms under the nominal 200 ms and 400 ms.
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<bool>("bytes");
        // The endpoint sends for 5 s: the first chunk after 200 ms ends the
        // phase, long before the endpoint would. (The upper bounds tell the
        // client's end from the endpoint's with seconds to spare, which a
        // loaded machine keeps.)
        QTest::newRow("sends past the deadline") << int(B::Download::send) << 190 << 3000 << true;
        // Open but silent for good: the phase ends at its 400 ms limit with nothing received.
        QTest::newRow("stays open, silent") << int(B::Download::silent) << 390 << 3000 << false;
    }

    void downloadEndsAtTheDeadlineOrTheLimit()
    {
        QFETCH(int, behaviour);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        QFETCH(bool, bytes);
        // The row carries the enum as an int, so it is cast back before use.
        endpoint->behaviour.download = B::Download(behaviour);
        endpoint->behaviour.downloadFor = 5000ms;
        const Outcome out = runToEnd(directService(), QString());
        QCOMPARE(out.results.size(), 1);
        QVERIFY(!out.sample().error);
        // Counted from the phase's opening event to the first upload event, so the time to connect
        // is included. A missing upload phase gives -1 and fails the lower bound.
        const qint64 ms = out.phaseMs(Phase::download);
        QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
        // Compares two booleans, so a silent endpoint must give a rate of zero just as a sending
        // one must give more.
        QCOMPARE(out.sample().downloadMbps > 0, bytes);
        QCOMPARE(out.sample().downloadPeakMbps > 0, bytes);
    }

    void downloadEndingEarlyCountsWhatCame()
    {
        // The endpoint stops after 60 ms, far short of the phase's deadline
        // and limit: the phase ends with the data, seconds before either.
        endpoint->behaviour.downloadFor = 60ms;
        SpeedTestTimings t = fastTimings();
        // Both ends are moved far away, so a phase shorter than 4 s can have ended only because
        // the data did.
        t.downloadDeadline = 6000ms;
        t.downloadLimit = 8000ms;
        const Outcome out = runToEnd(SpeedTestService(*prefs, SpeedTestSettings{endpoint->endpoint(), t}), QString());
        QVERIFY(!out.sample().error);
        QVERIFY2(out.phaseMs(Phase::download) < 4000, qPrintable(QString::number(out.phaseMs(Phase::download))));
        QVERIFY(out.sample().downloadMbps > 0);
    }

    void uploadTotalComesFromTheEndpointsCount()
    {
        // A count of 10^12 bytes after about 250 ms: about 8 * 10^6 Mbit over a
        // quarter of a second, far beyond what the client could have queued.
        endpoint->behaviour.uploadFor = 250ms;
        endpoint->behaviour.reportedCount = 1'000'000'000'000;
        const Outcome out = runToEnd(directService(), QString());
        QVERIFY(!out.sample().error);
        const double mbps = out.sample().uploadMbps;
        // The total is 8 * 10^6 Mbit, so the bounds allow a phase between 0.2 s and 2 s; the
        // planned 250 ms would give 3.2 * 10^7 Mbit/s.
        QVERIFY2(mbps > 8e6 / 2 && mbps < 8e6 / 0.2, qPrintable(QString::number(mbps)));
    }

    void uploadWithoutCountUsesTheQueuedBytes()
    {
        // No count: the queued bytes over the 200 ms of sending plus the 300 ms
        // wait for the count (without the wait the ratio would be about 2.5).
        endpoint->behaviour.upload = B::Upload::noCount;
        const Outcome out = runToEnd(directService(), QString());
        QVERIFY(!out.sample().error);
        // Guards the checks below: zero bytes would pass the remainder check and make the ratio a
        // division by zero.
        QVERIFY(endpoint->uploadReceived > 0);
        // The client sends whole chunks of 65,536 bytes, so a remainder would mean that part of
        // the queued data never arrived.
        QCOMPARE(endpoint->uploadReceived % 65'536, 0);
        // Bytes to megabits, divided by the 0.5 s of sending and waiting.
        const double expected = static_cast<double>(endpoint->uploadReceived) * 8 / 1e6 / 0.5;
        const double ratio = out.sample().uploadMbps / expected;
        // The lower bound leaves room for a phase that took up to twice the planned 0.5 s.
        QVERIFY2(ratio > 0.5 && ratio < 1.05, qPrintable(QString::number(ratio)));
    }

    void uploadThatCannotDrainFailsTheRun()
    {
        // An endpoint that stops reading: the client's sending must not wait for ever.
        endpoint->behaviour.upload = B::Upload::stall;
        SpeedTestTimings t = fastTimings();
        // Sending is planned for far longer than the flush limit, so the limit, and not the end of
        // the upload, stops the run.
        t.uploadDuration = 5000ms;
        t.flushLimit = 300ms;
        const Outcome out = runToEnd(SpeedTestService(*prefs, SpeedTestSettings{endpoint->endpoint(), t}), QString());
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.sample().error.value_or(QString()),
                 QStringLiteral("Timed out after 300 ms waiting for the connection to take the data"));
        // Latency and download had already succeeded, yet the run ends as a failure and none of it
        // enters the history.
        QCOMPARE(out.phaseStarts(), (QList<Phase>{Phase::latency, Phase::download, Phase::upload, Phase::error}));
        QVERIFY(history().isEmpty());
    }

    void socksRunSpeaksTheHandshake()
    {
        const Outcome out = runToEnd(socksService(), proxy->listenAddress());
        QCOMPARE(out.results.size(), 1);
        QVERIFY2(!out.sample().error, qPrintable(out.sample().error.value_or(QString())));
        QCOMPARE(out.phaseStarts().last(), Phase::done);
        // Version 5, one method offered, no authentication. There are three greetings because each
        // phase opens its own connection through the proxy.
        QCOMPARE(proxy->greetings, QList<QByteArray>(3, QByteArray("\x05\x01\x00", 3)));
        // CONNECT to 198.18.0.1, latency port 3, then download 1, then upload 2.
        QCOMPARE(proxy->requests, (QList<QByteArray>{QByteArray("\x05\x01\x00\x01\xc6\x12\x00\x01\x00\x03", 10),
                                                     QByteArray("\x05\x01\x00\x01\xc6\x12\x00\x01\x00\x01", 10),
                                                     QByteArray("\x05\x01\x00\x01\xc6\x12\x00\x01\x00\x02", 10)}));
        QCOMPARE(history().size(), 1);
    }

    void socksFailures_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<LoopbackSocksProxy::Script>("script");
        QTest::addColumn<QString>("error");
        // Connections the proxy should see: 0 when the address is rejected before connecting, and
        // 1 otherwise, because the run stops at its first failure.
        QTest::addColumn<int>("connections");

        // The default script accepts the greeting and answers the CONNECT with code 0, success.
        const LoopbackSocksProxy::Script ok;
        // Filled with the proxy's address in the test.
        const QString proxyAddress = QStringLiteral("proxy");
        QTest::newRow("no port") << "127.0.0.1" << ok << R"(Exception: invalid SOCKS listen "127.0.0.1")" << 0;
        QTest::newRow("two colons") << "127.0.0.1:1:2" << ok << R"(Exception: invalid SOCKS listen "127.0.0.1:1:2")"
                                    << 0;
        QTest::newRow("port 0") << "127.0.0.1:0" << ok << R"(Exception: invalid SOCKS port "127.0.0.1:0")" << 0;
        QTest::newRow("port not a number") << "127.0.0.1:socks" << ok
                                           << R"(Exception: invalid SOCKS port "127.0.0.1:socks")" << 0;
        QTest::newRow("empty port") << "127.0.0.1:" << ok << R"(Exception: invalid SOCKS port "127.0.0.1:")" << 0;
        QTest::newRow("port above 65535") << "127.0.0.1:70000" << ok
                                          << R"(Exception: invalid SOCKS port "127.0.0.1:70000")" << 0;

        // Each case starts again from the working script, so that it carries exactly one fault.
        LoopbackSocksProxy::Script s = ok;
        s.greetingReply = QByteArray("\x05\xff", 2);
        QTest::newRow("greeting refused") << proxyAddress << s << "Exception: SOCKS5 no-auth not accepted" << 1;
        s = ok;
        s.greetingReply = QByteArray("\x04\x00", 2);
        QTest::newRow("greeting of another version") << proxyAddress << s << "Exception: SOCKS5 no-auth not accepted"
                                                     << 1;
        s = ok;
        // The end of the stream in place of a reply gives the same error as a refusal, without
        // waiting for the timeout.
        s.closeAfterGreeting = true;
        QTest::newRow("closed before the greeting reply")
            << proxyAddress << s << "Exception: SOCKS5 no-auth not accepted" << 1;
        s = ok;
        // An empty reply keeps the proxy quiet with the connection open, so the 300 ms greeting
        // limit has to end the run.
        s.greetingReply.clear();
        QTest::newRow("greeting never answered")
            << proxyAddress << s << "Timed out after 300 ms waiting for the SOCKS5 greeting reply" << 1;
        s = ok;
        s.connectReply = 5;
        QTest::newRow("connect refused") << proxyAddress << s << "Exception: SOCKS5 CONNECT failed (rep=5)" << 1;
        s = ok;
        // Two bytes end before a usable reply is complete, so the error shows -1 in place of a
        // reply code.
        s.shortConnectReply = true;
        QTest::newRow("connect reply cut short") << proxyAddress << s << "Exception: SOCKS5 CONNECT failed (rep=-1)"
                                                 << 1;
        s = ok;
        // No value means silence; 0 would be a successful reply.
        s.connectReply.reset();
        QTest::newRow("connect never answered")
            << proxyAddress << s << "Timed out after 300 ms waiting for the SOCKS5 CONNECT reply" << 1;
    }

    void socksFailures()
    {
        QFETCH(QString, listen);
        QFETCH(LoopbackSocksProxy::Script, script);
        QFETCH(QString, error);
        QFETCH(int, connections);
        // Qt Test builds the rows before init() creates this test's proxy, so the address and its
        // port can be filled in only here.
        if (listen == QLatin1String("proxy"))
            listen = proxy->listenAddress();
        proxy->script = script;
        const Outcome out = runToEnd(socksService(), listen);
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.sample().error.value_or(QString()), error);
        QCOMPARE(out.sample(), SpeedTestSample::failed(error));
        // A failed result still names the server it was meant for.
        QCOMPARE(out.results.first().serverAddress, QStringLiteral("de1.example:443"));
        QCOMPARE(out.phaseStarts(), (QList<Phase>{Phase::latency, Phase::error}));
        QCOMPARE(out.events.last(), (SpeedTestProgress{Phase::error, 0, 0}));
        QCOMPARE(proxy->connections, connections);
        // Every failure comes before the proxy hands over to the endpoint, so the endpoint must
        // not have served anything.
        QCOMPARE(endpoint->connections, 0);
        QVERIFY(history().isEmpty());
    }

    void refusedConnectionFailsTheRun()
    {
        // Nothing listens on the proxy's port once it is gone.
        const QString listen = proxy->listenAddress();
        // The address had to be read first, since the proxy object is gone after this; the second
        // reset in cleanup() then does nothing.
        proxy.reset();
        const Outcome out = runToEnd(socksService(), listen);
        QCOMPARE(out.results.size(), 1);
        // Only the start of the message is compared, because the port differs from run to run.
        QVERIFY(out.sample().error.value_or(QString()).startsWith(QStringLiteral("Connection to 127.0.0.1:")));
        QVERIFY(history().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SpeedTestServiceTest)
#include "SpeedTestServiceTest.moc"
