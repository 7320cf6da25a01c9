// The configuration event stream against the stand-in backend: each event
// refreshes once, refused opens wait longer each time until an event, and a
// stop cancels a pending reconnect.

#include "fixtures/AccountFixture.h"
#include "fakes/EngineStandin.h"
#include "fakes/PeakMemory.h"

#include "account/ConfigStreamControl.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const QString kStream = QStringLiteral("/v1/me/config/stream");

QList<qint64> delays(const QSignalSpy& spy)
{
    QList<qint64> out;
    for (const QList<QVariant>& args : spy)
        out.push_back(args.at(0).toLongLong());
    return out;
}

} // namespace

class AccountConfigStreamTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        f = std::make_unique<AccountFixture>();
        QVERIFY(f->server.ready());
        QVERIFY(f->signIn());
        f->server.backend.clearRequests();
    }
    void cleanup() { f.reset(); }

    void eventLineRefreshesOnce()
    {
        f->account->startConfigStream();
        QTRY_COMPARE(f->server.backend.openStreams(), 1);
        const auto open = f->server.backend.requestsTo(kStream);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(open[0].header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(open[0].header("Authorization"), "Bearer " + f->account->session()->accessToken.toUtf8());

        // The stand-in sends "event:", "data:" and an empty line per change.
        QVERIFY(f->pushChange());
        QTRY_COMPARE(f->configRequests().size(), 1);
        QTRY_COMPARE((*f->account->config())["version"].get<int>(), 2);
        QTest::qWait(150);
        QCOMPARE(f->configRequests().size(), 1);
        QCOMPARE(f->streamOpens(), 1);

        // A second start while open does nothing.
        f->account->startConfigStream();
        QTest::qWait(50);
        QCOMPARE(f->streamOpens(), 1);
    }

    void refusedOpensWaitLongerUntilAnEvent_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("401") << 401;
    }
    void refusedOpensWaitLongerUntilAnEvent()
    {
        QFETCH(int, status);
        QSignalSpy scheduled(&f->account->configStream(), &ConfigStreamControl::reconnectScheduled);
        f->server.backend.setFault(kStream, standin::Fault::reply(status, R"({"error":"no"})").count(5));
        QElapsedTimer clock;
        clock.start();
        f->account->startConfigStream();
        // Five refusals, then the sixth open gets through.
        QTRY_COMPARE_WITH_TIMEOUT(f->server.backend.openStreams(), 1, 5000);
        QCOMPARE(delays(scheduled), QList<qint64>({20, 40, 80, 160, 320}));
        QVERIFY(clock.elapsed() >= 20 + 40 + 80 + 160 + 320);
        QCOMPARE(f->streamOpens(), 6);

        // An event resets the delay; the stream then ends and is opened again after the first delay.
        QVERIFY(f->pushChange());
        QTRY_COMPARE(f->configRequests().size(), 1);
        f->server.backend.closeStreams();
        QTRY_COMPARE(scheduled.size(), 6);
        QCOMPARE(delays(scheduled).last(), 20);
        QTRY_COMPARE(f->server.backend.openStreams(), 1);
    }

    // A line without an end (256 MB of it, as fast as the connection takes
    // it) ends the stream as failed once it passes its bound, with the
    // client's memory barely moved, and the stream opens again after the
    // first delay.
    void endlessLineEndsTheStreamAndReconnects()
    {
        QSignalSpy scheduled(&f->account->configStream(), &ConfigStreamControl::reconnectScheduled);
        f->account->startConfigStream();
        QTRY_COMPARE(f->server.backend.openStreams(), 1);
        resetPeakMemory();
        const qint64 before = peakMemoryBytes();
        QCOMPARE(f->server.backend.streamEndlessLine(QString::fromLatin1(BackendFixture::kDemoEmail), 256 << 20), 1);
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.size(), 1, 30'000);
        QCOMPARE(delays(scheduled), QList<qint64>({20}));
        // (A GET that meets a connection the stand-in closed is sent twice.)
        QTRY_VERIFY(f->streamOpens() >= 2 && f->server.backend.openStreams() == 1);
        QCOMPARE(scheduled.size(), 1);
        const qint64 grown = peakMemoryBytes() - before;
        QVERIFY2(grown < 32 << 20, qPrintable(QStringLiteral("the peak grew by %1 bytes").arg(grown)));

        // The new stream works.
        QVERIFY(f->pushChange());
        QTRY_COMPARE(f->configRequests().size(), 1);
    }

    void delaysStopGrowingAtTheCeiling()
    {
        QSignalSpy scheduled(&f->account->configStream(), &ConfigStreamControl::reconnectScheduled);
        // A stream that opens and ends without an event does not reset the delay.
        f->server.backend.setFault(kStream, standin::Fault::reply(503).count(6));
        f->account->startConfigStream();
        QTRY_COMPARE_WITH_TIMEOUT(f->server.backend.openStreams(), 1, 5000);
        f->server.backend.closeStreams();
        QTRY_COMPARE(scheduled.size(), 7);
        QCOMPARE(delays(scheduled), QList<qint64>({20, 40, 80, 160, 320, 600, 600}));
    }

    void stopCancelsAPendingReconnect()
    {
        AccountProvider::Options slow = fastAccountOptions({});
        slow.streamBackoffStart = 400ms;
        f = std::make_unique<AccountFixture>(slow);
        QVERIFY(f->signIn());
        f->server.backend.clearRequests();
        QSignalSpy scheduled(&f->account->configStream(), &ConfigStreamControl::reconnectScheduled);
        f->server.backend.setFault(kStream, standin::Fault::reply(500));
        f->account->startConfigStream();
        QTRY_VERIFY(scheduled.size() >= 1);
        QVERIFY(f->account->configStream().reconnectPending());
        const int opens = f->streamOpens();
        const qsizetype schedules = scheduled.size();
        f->account->stopConfigStream();
        QVERIFY(!f->account->configStream().reconnectPending());
        QTest::qWait(700);
        QCOMPARE(f->streamOpens(), opens);
        QCOMPARE(scheduled.size(), schedules);
    }

    void signOutClosesTheStream()
    {
        f->account->startConfigStream();
        QTRY_COMPARE(f->server.backend.openStreams(), 1);
        f->account->logout();
        QTRY_COMPARE(f->server.backend.openStreams(), 0);
        QTest::qWait(100);
        QCOMPARE(f->streamOpens(), 1);
        QVERIFY(!f->account->configStream().wanted());
    }

private:
    std::unique_ptr<AccountFixture> f;
};

QTEST_GUILESS_MAIN(AccountConfigStreamTest)
#include "AccountConfigStreamTest.moc"
