#include "core/TimeLimit.h"
#include "core/Worker.h"

#include <QCoroTask>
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
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "AsyncTest.moc"
