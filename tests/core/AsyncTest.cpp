#include "core/Async.h"
#include "core/Log.h"
#include "core/TimeLimit.h"
#include "core/Worker.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPromise>
#include <QTest>

namespace {
template<typename T> T resultOf(QFuture<T> f)
{
    f.waitForFinished();
    return f.result();
}
} // namespace

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarvex;
using namespace std::chrono_literals;

class AsyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workerRunsOffTheCallingThread()
    {
        const auto caller = std::this_thread::get_id();
        QFuture<bool> f = runOnWorker([caller] { return std::this_thread::get_id() != caller; });
        QVERIFY(resultOf(f));
    }

    void eachCallGetsItsOwnThread()
    {
        // A hung call must not hold up the next one.
        std::atomic<bool> release{false};
        QFuture<int> hung = runOnWorker([&release] {
            while (!release)
                std::this_thread::sleep_for(1ms);
            return 1;
        });
        QFuture<int> quick = runOnWorker([] { return 2; });
        QCOMPARE(resultOf(quick), 2);
        QVERIFY(!hung.isFinished());
        release = true;
        QCOMPARE(resultOf(hung), 1);
    }

    void timeLimitTable()
    {
        auto slow = runOnWorker([] {
            std::this_thread::sleep_for(300ms);
            return QStringLiteral("late");
        });
        auto r1 = QCoro::waitFor(awaitWithin(slow, 30ms));
        QVERIFY(!r1.has_value());
        // The work goes on; its result can still be read later.
        QCOMPARE(resultOf(slow), QStringLiteral("late"));

        auto quick = runOnWorker([] { return 7; });
        auto r2 = QCoro::waitFor(awaitWithin(quick, 1000ms));
        QCOMPARE(r2.value_or(-1), 7);

        QFuture<void> v = runOnWorker([] {});
        QVERIFY(QCoro::waitFor(awaitWithin(v, 1000ms)));
    }

    void timeLimitOnTask()
    {
        auto task = []() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(200ms);
            co_return 5;
        };
        QVERIFY(!QCoro::waitFor(awaitWithin(task(), 20ms)).has_value());
        QCOMPARE(QCoro::waitFor(awaitWithin(task(), 2000ms)).value_or(0), 5);
    }

    // A task started without waiting runs to its end; its failure is logged.
    void detachedFailureIsLogged()
    {
        bool ran = false;
        detach([](bool& r) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(10ms);
            r = true;
        }(ran), lcCore, "quiet work");
        QTRY_VERIFY(ran);

        QTest::ignoreMessage(QtWarningMsg, "loud work failed: boom");
        bool thrown = false;
        detach([](bool& t) -> QCoro::Task<int> {
            co_await QCoro::sleepFor(10ms);
            t = true;
            throw std::runtime_error("boom");
        }(thrown), lcCore, "loud work");
        QTRY_VERIFY(thrown);
        QTest::qWait(20);
    }

    // Callers that arrive while a run is under way share its outcome (value
    // or failure); after it ends, or after forget(), the next caller starts
    // a new run.
    void singleFlightSharesOneRun()
    {
        SingleFlight<int> flight;
        int runs = 0;
        QPromise<int> gate;
        gate.start();
        std::function<QCoro::Task<int>()> start = [&runs, &gate]() -> QCoro::Task<int> {
            ++runs;
            QFuture<int> g = gate.future();
            co_return co_await g;
        };
        QList<int> got;
        auto caller = [&](std::function<QCoro::Task<int>()>& fn) -> QCoro::Task<void> {
            QCoro::Task<int> joined = flight.run(fn);
            const int v = co_await joined;
            got.append(v);
        };
        caller(start);
        caller(start);
        caller(start);
        QCOMPARE(runs, 1);
        QVERIFY(flight.running());
        gate.addResult(42);
        gate.finish();
        QTRY_COMPARE(got, (QList<int>{42, 42, 42}));
        QVERIFY(!flight.running());

        QPromise<int> failing;
        failing.start();
        std::function<QCoro::Task<int>()> fail = [&runs, &failing]() -> QCoro::Task<int> {
            ++runs;
            QFuture<int> g = failing.future();
            co_return co_await g;
        };
        int failures = 0;
        auto failingCaller = [&]() -> QCoro::Task<void> {
            try {
                QCoro::Task<int> joined = flight.run(fail);
                co_await joined;
            } catch (const std::runtime_error&) {
                ++failures;
            }
        };
        failingCaller();
        failingCaller();
        QCOMPARE(runs, 2);
        // A new session: the next caller does not join the old run.
        flight.forget();
        QPromise<int> second;
        second.start();
        std::function<QCoro::Task<int>()> fresh = [&runs, &second]() -> QCoro::Task<int> {
            ++runs;
            QFuture<int> g = second.future();
            co_return co_await g;
        };
        caller(fresh);
        QCOMPARE(runs, 3);
        failing.setException(std::make_exception_ptr(std::runtime_error("down")));
        failing.finish();
        QTRY_COMPARE(failures, 2);
        // The old run's end leaves the new one in place.
        QVERIFY(flight.running());
        second.addResult(7);
        second.finish();
        QTRY_COMPARE(got.size(), 4);
        QCOMPARE(got.last(), 7);
    }

    // A limit never gives up before its time: a coarse timer may fire up to
    // 5 % early, so a 15 s limit would end at 14.3 s. Several lengths, so
    // that some of them fall between the coarse timer's boundaries.
    void timeLimitNeverEndsEarly()
    {
        QPromise<int> never;
        never.start();
        for (const auto limit : {210ms, 230ms, 270ms, 330ms, 390ms, 450ms}) {
            QElapsedTimer waited;
            waited.start();
            const auto outcome = QCoro::waitFor(awaitWithin(never.future(), limit));
            const qint64 ms = waited.elapsed();
            QVERIFY(!outcome.has_value());
            QVERIFY2(ms >= limit.count(), qPrintable(QString::number(ms) + " ms for a limit of "
                                                     + QString::number(limit.count()) + " ms"));
        }
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "AsyncTest.moc"
