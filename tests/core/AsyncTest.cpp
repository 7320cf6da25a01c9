#include "core/Async.h"
#include "core/Log.h"
#include "core/TimeLimit.h"
#include "core/Worker.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPromise>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {
template<typename T> T resultOf(QFuture<T> f)
{
    f.waitForFinished();
    return f.result();
}

// A caller of LatestWins: what it heard of its load ("answer", "none",
// "failure", or "wrong answer" when it got another load's value).
template<typename T>
QCoro::Task<void> awaitLatest(tarvex::LatestWins<T>& wins, QCoro::Task<T> load, int value, QString* heard)
{
    try {
        QCoro::Task<typename tarvex::LatestWins<T>::Outcome> running = wins.run(std::move(load));
        const auto outcome = co_await running;
        if constexpr (std::is_void_v<T>)
            *heard = outcome ? QStringLiteral("answer") : QStringLiteral("none");
        else
            *heard = !outcome ? QStringLiteral("none") : *outcome == value ? QStringLiteral("answer") : QStringLiteral("wrong answer");
    } catch (const std::runtime_error&) {
        *heard = QStringLiteral("failure");
    }
}

// Starts `loads` loads in turn, each waiting for a gate of its own; then
// drops or destroys the helper when asked; then opens the gates in `order`
// (a gate in `failing` fails). Answers what each caller heard.
template<typename T>
QStringList playLatestWins(int loads, const QList<int>& order, const QList<int>& failing, const QString& between)
{
    auto wins = std::make_unique<tarvex::LatestWins<T>>();
    std::vector<std::unique_ptr<QPromise<int>>> gates;
    std::vector<QString> heard(std::size_t(loads), QStringLiteral("waiting"));
    for (int i = 0; i < loads; ++i) {
        gates.push_back(std::make_unique<QPromise<int>>());
        gates.back()->start();
        QCoro::Task<T> load = [](QFuture<int> gate) -> QCoro::Task<T> {
            const int v = co_await gate;
            if constexpr (!std::is_void_v<T>)
                co_return v;
        }(gates.back()->future());
        awaitLatest<T>(*wins, std::move(load), i, &heard[std::size_t(i)]);
    }
    if (!wins->pending())
        return {QStringLiteral("not pending after the loads started")};
    if (between == QLatin1String("drop"))
        wins->drop();
    else if (between == QLatin1String("destroy"))
        wins.reset();
    for (int i : order) {
        if (failing.contains(i))
            gates[std::size_t(i)]->setException(std::make_exception_ptr(std::runtime_error("down")));
        else
            gates[std::size_t(i)]->addResult(i);
        gates[std::size_t(i)]->finish();
        // Each caller hears of its load as soon as it answers.
        if (!QTest::qWaitFor([&] { return heard[std::size_t(i)] != QLatin1String("waiting"); }, 2000))
            return {QStringLiteral("load ") + QString::number(i) + QStringLiteral(" never heard of")};
    }
    if (wins && wins->pending())
        return {QStringLiteral("still pending after every load answered")};
    return QStringList(heard.begin(), heard.end());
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

    // A limit that bounds a request stops it: the abort is asked for at the
    // limit (the request's own code then fails), and never when the work
    // ended in time. A handle made within another stops with it.
    void timeLimitAbortsWhatItWaitsFor()
    {
        auto stopped = std::make_shared<int>(0);
        const auto pending = [stopped](std::shared_ptr<Abort> abort, std::chrono::milliseconds work) -> QCoro::Task<int> {
            bool aborted = false;
            AbortHook hook(abort, [&aborted, stopped] {
                aborted = true;
                ++*stopped;
            });
            QElapsedTimer clock;
            clock.start();
            while (!aborted && clock.elapsed() < work.count())
                co_await QCoro::sleepFor(5ms);
            if (aborted)
                throw std::runtime_error("request aborted");
            co_return 9;
        };
        auto late = Abort::make();
        QVERIFY(!QCoro::waitFor(awaitWithin(pending(late, 2000ms), 30ms, late)).has_value());
        QVERIFY(late->requested());
        QTRY_COMPARE(*stopped, 1);

        auto inTime = Abort::make();
        QCOMPARE(QCoro::waitFor(awaitWithin(pending(inTime, 10ms), 2000ms, inTime)).value_or(0), 9);
        QVERIFY(!inTime->requested());
        QCOMPARE(inTime->pending(), 0);

        auto session = Abort::make();
        auto request = Abort::within(session);
        session->request();
        QVERIFY(request->requested());
        bool atOnce = false;
        request->onRequest([&atOnce] { atOnce = true; });
        QVERIFY(atOnce);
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
        // The failure is logged in the same resumption that throws: the
        // finished work resumes the detaching frame at once.
        QTRY_VERIFY(thrown);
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

    // The newest load wins: a replaced load's answer (value or failure) is
    // dropped whenever it comes, and so is every answer after drop() or the
    // helper's end. Each row runs with loads that give a value and with
    // loads that give none.
    void latestWins_data()
    {
        QTest::addColumn<int>("loads");
        QTest::addColumn<QList<int>>("order");    // the order in which the loads answer
        QTest::addColumn<QList<int>>("failing");  // the loads that fail
        QTest::addColumn<QString>("between");     // after the loads start: "", "drop" or "destroy"
        QTest::addColumn<QStringList>("heard");   // what each load's caller heard
        const QString none = QStringLiteral("none");
        const QString answer = QStringLiteral("answer");
        const QString failure = QStringLiteral("failure");
        QTest::newRow("one load") << 1 << QList<int>{0} << QList<int>{} << "" << QStringList{answer};
        QTest::newRow("the older answers first") << 2 << QList<int>{0, 1} << QList<int>{} << "" << QStringList{none, answer};
        QTest::newRow("the older answers last") << 2 << QList<int>{1, 0} << QList<int>{} << "" << QStringList{none, answer};
        QTest::newRow("three, the middle one last") << 3 << QList<int>{0, 2, 1} << QList<int>{} << ""
                                                    << QStringList{none, none, answer};
        QTest::newRow("the newest fails") << 2 << QList<int>{0, 1} << QList<int>{1} << "" << QStringList{none, failure};
        QTest::newRow("a replaced one fails late") << 2 << QList<int>{1, 0} << QList<int>{0} << ""
                                                   << QStringList{none, answer};
        QTest::newRow("dropped") << 2 << QList<int>{1, 0} << QList<int>{} << "drop" << QStringList{none, none};
        QTest::newRow("dropped, then failing") << 1 << QList<int>{0} << QList<int>{0} << "drop" << QStringList{none};
        QTest::newRow("the helper is gone") << 2 << QList<int>{0, 1} << QList<int>{} << "destroy" << QStringList{none, none};
    }
    void latestWins()
    {
        QFETCH(int, loads);
        QFETCH(QList<int>, order);
        QFETCH(QList<int>, failing);
        QFETCH(QString, between);
        QFETCH(QStringList, heard);
        QCOMPARE(playLatestWins<int>(loads, order, failing, between), heard);
        QCOMPARE(playLatestWins<void>(loads, order, failing, between), heard);
    }

    // A flow of several steps asks its turn after each wait: a newer turn,
    // a newer load, drop() and the helper's end each end it.
    void turnsOfALongerFlow()
    {
        auto wins = std::make_unique<tarvex::LatestWins<void>>();
        QVERIFY(!tarvex::LatestWins<void>::Turn().current());
        const auto first = wins->take();
        QVERIFY(first.current());
        const auto second = wins->take();
        QVERIFY(!first.current());
        QVERIFY(second.current());
        QPromise<int> gate;
        gate.start();
        QCoro::Task<void> load = [](QFuture<int> g) -> QCoro::Task<void> { co_await g; }(gate.future());
        QString heard;
        awaitLatest<void>(*wins, std::move(load), 0, &heard);
        QVERIFY(!second.current());
        const auto third = wins->take();
        QVERIFY(!wins->pending());
        gate.addResult(0);
        gate.finish();
        QTRY_COMPARE(heard, QStringLiteral("none"));
        QVERIFY(third.current());
        wins->drop();
        QVERIFY(!third.current());
        const auto last = wins->take();
        wins.reset();
        QVERIFY(!last.current());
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
            // Windows' timers tick in whole milliseconds and may fire a
            // fraction of one before the mark, which the truncated reading
            // shows as a millisecond early: far from a coarse timer's 5 %.
            QVERIFY2(ms >= limit.count() - 1, qPrintable(QString::number(ms) + " ms for a limit of "
                                                     + QString::number(limit.count()) + " ms"));
        }
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "AsyncTest.moc"
