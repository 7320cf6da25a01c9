// The list screens' load helper, on a real account request to the in-process
// stand-in backend: what each answer leaves on the screen (rows, the empty
// text, the failure's message under which the Retry shows), a newer load
// winning over an older one whichever answers first, a reload behind the
// rows shown, and a failure that outlives its screen.

#include "fakes/TaskRunner.h"
#include "fixtures/AccountFixture.h"

#include "l10n/L10n.h"
#include "ui/ListLoad.h"

#include <QLoggingCategory>
#include <QTest>

#include <memory>
#include <optional>

using namespace tarvex;
using namespace tarvex::test;
using standin::Fault;

Q_DECLARE_METATYPE(tarvex::standin::Fault)
Q_DECLARE_METATYPE(tarvex::LoadOutcome::Answer)

namespace {

Q_LOGGING_CATEGORY(lcListLoadTest, "tarvex.test.listload")

const QString kRoute = QStringLiteral("/v1/me/devices");
const QString kNone = QStringLiteral("Nothing here yet");

QByteArray devicesBody(int count)
{
    Json devices = Json::array();
    for (int i = 0; i < count; ++i)
        devices.push_back(Json{{"id", "dev-" + std::to_string(i)},
                               {"name", "Device " + std::to_string(i)},
                               {"last_seen", "2026-01-02T03:04:05Z"},
                               {"created_at", "2026-01-01T00:00:00Z"}});
    return QByteArray::fromStdString(Json{{"devices", devices}}.dump());
}

Fault answering(int count, int delayMs = 0)
{
    Fault f = Fault::reply(200, devicesBody(count));
    f.times = 1;
    f.headDelayMs = delayMs;
    return f;
}

// A screen with one list: what it shows of the last load it was told of.
struct Screen {
    QList<TunnelDevice> shown;
    int forgotten = 0;
    LoadState state;
    ListLoad<QList<TunnelDevice>> loads{state, lcListLoadTest, "device list load",
                                        [this](QList<TunnelDevice> devices) {
                                            shown = std::move(devices);
                                            return LoadShown::rows(shown.size());
                                        },
                                        [this] {
                                            shown.clear();
                                            ++forgotten;
                                        }};
    Screen() { state.setEmptyText(kNone); }
};

using Ending = std::shared_ptr<Outcome<LoadOutcome>>;

} // namespace

class ListLoadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    std::unique_ptr<AccountFixture> rig;

    // Starts one load of the device list; the outcome arrives when it ends.
    Ending start(Screen& screen, ListLoad<QList<TunnelDevice>>::Start how = {})
    {
        QCoro::Task<QList<TunnelDevice>> reading = rig->account->listDevices();
        return launch(screen.loads.run(std::move(reading), how));
    }
    // It ended, with an outcome: a load never throws.
    static bool ended(const Ending& o) { return QTest::qWaitFor([&] { return o->finished; }, 10'000) && o->ok(); }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void cleanupTestCase() { L10n::setInstance(nullptr); }
    void init()
    {
        rig = std::make_unique<AccountFixture>(AccountFixture::defaultTimings);
        QVERIFY(rig->server.ready());
        QVERIFY(rig->adoptDemoSession());
    }
    void cleanup() { rig.reset(); }

    // Each answer of the backend, after a first load with two rows or on a
    // fresh screen, started fresh or behind the rows shown.
    void answers_data()
    {
        QTest::addColumn<bool>("shownBefore");  // a first load gave two rows
        QTest::addColumn<bool>("behind");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<LoadState::Phase>("phase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<LoadOutcome::Answer>("answer");
        QTest::addColumn<int>("rows");       // what the screen keeps
        QTest::addColumn<int>("forgotten");

        Fault server = Fault::reply(500, R"({"error":"db down"})");
        Fault closed = Fault::closed();
        Fault garbled = Fault::reply(200);
        garbled.notJson = true;
        const QString serverText = QStringLiteral("Server error. Please try again in a moment.");
        const QString networkText = QStringLiteral("Can't reach the server. Check your connection.");
        const QString otherText = QStringLiteral("Something went wrong. Please try again.");
        using P = LoadState::Phase;
        using A = LoadOutcome::Answer;
        QTest::newRow("rows") << false << false << answering(3) << P::Loaded << QString() << A::Shown << 3 << 0;
        QTest::newRow("empty") << false << false << answering(0) << P::Empty << kNone << A::Shown << 0 << 0;
        QTest::newRow("server failure") << false << false << server << P::Failed << serverText << A::Failed << 0 << 1;
        QTest::newRow("connection closed") << false << false << closed << P::Failed << networkText << A::Failed << 0 << 1;
        QTest::newRow("a reply that is no list") << false << false << garbled << P::Failed << otherText << A::Failed << 0 << 1;
        QTest::newRow("a failed reload forgets the rows")
            << true << false << server << P::Failed << serverText << A::Failed << 0 << 1;
        QTest::newRow("a reload to none") << true << false << answering(0) << P::Empty << kNone << A::Shown << 0 << 0;
        QTest::newRow("behind the rows: new rows") << true << true << answering(1) << P::Loaded << QString() << A::Shown << 1 << 0;
        QTest::newRow("behind the rows: a failure keeps them")
            << true << true << server << P::Loaded << QString() << A::Failed << 2 << 0;
        QTest::newRow("behind nothing shown: as a fresh load")
            << false << true << server << P::Failed << serverText << A::Failed << 0 << 1;
    }
    void answers()
    {
        QFETCH(bool, shownBefore);
        QFETCH(bool, behind);
        QFETCH(Fault, fault);
        Screen screen;
        QCOMPARE(screen.state.phase(), LoadState::Loading);
        if (shownBefore) {
            rig->backend().setFault(kRoute, answering(2));
            QVERIFY(ended(start(screen)));
            QCOMPARE(screen.state.phase(), LoadState::Loaded);
        }
        rig->backend().setFault(kRoute, fault);
        using Start = ListLoad<QList<TunnelDevice>>::Start;
        const Ending outcome = start(screen, behind ? Start::Behind : Start::Fresh);
        // Fresh: the spinner at once; behind: the rows stay, busy meanwhile.
        QCOMPARE(screen.state.phase(), behind && shownBefore ? LoadState::Loaded : LoadState::Loading);
        QVERIFY(screen.state.busy());
        QVERIFY(screen.loads.pending());
        QVERIFY(ended(outcome));

        QTEST(screen.state.phase(), "phase");
        QTEST(screen.state.text(), "text");
        QVERIFY(!screen.state.busy());
        QVERIFY(!screen.loads.pending());
        QTEST(outcome->value->answer, "answer");
        QVERIFY(!outcome->value->closed);
        QTEST(int(screen.shown.size()), "rows");
        QTEST(screen.forgotten, "forgotten");
    }

    // Retry after a failure is just the next load: the rows come back.
    void retryAfterAFailure()
    {
        Screen screen;
        rig->backend().setFault(kRoute, Fault::reply(503, R"({"error":"busy"})"));
        QVERIFY(ended(start(screen)));
        QCOMPARE(screen.state.phase(), LoadState::Failed);
        rig->backend().clearFault(kRoute);
        rig->backend().setFault(kRoute, answering(2));
        QVERIFY(ended(start(screen)));
        QCOMPARE(screen.state.phase(), LoadState::Loaded);
        QCOMPARE(screen.shown.size(), 2);
    }

    // Only the newest load shows, whether the older answers after it or
    // before it; the older one's failure is not shown either.
    void aStaleAnswerIsDropped_data()
    {
        QTest::addColumn<Fault>("older");
        QTest::addColumn<Fault>("newer");
        Fault lateFailure = Fault::reply(500, R"({"error":"late"})");
        lateFailure.times = 1;
        lateFailure.headDelayMs = 500;
        Fault earlyFailure = lateFailure;
        earlyFailure.headDelayMs = 100;
        QTest::newRow("the older answers last") << answering(5, 500) << answering(1);
        QTest::newRow("the older answers first") << answering(5, 100) << answering(1, 500);
        QTest::newRow("the older fails last") << lateFailure << answering(1);
        QTest::newRow("the older fails first") << earlyFailure << answering(1, 500);
    }
    void aStaleAnswerIsDropped()
    {
        QFETCH(Fault, older);
        QFETCH(Fault, newer);
        Screen screen;
        rig->backend().setFault(kRoute, older);
        const Ending first = start(screen);
        QTRY_COMPARE(rig->backend().hits(kRoute), 1);
        rig->backend().setFault(kRoute, newer);
        const Ending second = start(screen);
        QTRY_COMPARE(rig->backend().hits(kRoute), 2);
        QVERIFY(ended(first) && ended(second));
        QCOMPARE(first->value->answer, LoadOutcome::Replaced);
        QCOMPARE(second->value->answer, LoadOutcome::Shown);
        QCOMPARE(screen.state.phase(), LoadState::Loaded);
        QCOMPARE(screen.shown.size(), 1);
        QCOMPARE(screen.forgotten, 0);
    }

    // The screen goes while its load runs: nothing of it is touched, and the
    // outcome still tells a failure, for a caller that must show it where
    // the user is now.
    void aLoadThatOutlivesItsScreen_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<LoadOutcome::Answer>("answer");
        Fault slowFailure = Fault::reply(500, R"({"error":"late"})");
        slowFailure.headDelayMs = 200;
        QTest::newRow("it fails") << slowFailure << LoadOutcome::Failed;
        QTest::newRow("it answers") << answering(2, 200) << LoadOutcome::Shown;
    }
    void aLoadThatOutlivesItsScreen()
    {
        QFETCH(Fault, fault);
        auto screen = std::make_unique<Screen>();
        rig->backend().setFault(kRoute, fault);
        const Ending outcome = start(*screen);
        QTRY_COMPARE(rig->backend().hits(kRoute), 1);
        screen.reset();
        QVERIFY(ended(outcome));
        QTEST(outcome->value->answer, "answer");
        QVERIFY(outcome->value->closed);
    }
};

QTEST_GUILESS_MAIN(ListLoadTest)
#include "ListLoadTest.moc"
