// The usage screen's view-model against the in-process stand-in backend.

#include "fixtures/AccountFixture.h"

#include "l10n/L10n.h"
#include "ui/Tone.h"
#include "ui/screens/stats/StatsViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using standin::Fault;

// Runs the usage view-model against an in-process server and checks what a screen would read from
// it: texts, tone, series, server rows and load state. Each test gets a new signed-in account,
// shapes the server's usage data or faults, and then builds the view-model, which starts loading
// by itself, so the data has to be in place before that. The later tests also reload through
// `refresh` and the period setters and watch the phases change. The metatype lets a fault be a
// column of a test table.
Q_DECLARE_METATYPE(tarvex::standin::Fault)

namespace {

// Seven days of the stand-in's series, the last day carrying the bytes.
Json weekOf(qint64 bytes, std::optional<qint64> quota)
{
    // Without a quota the key is left out altogether, which is the case `noQuotaIsUnlimited`
    // relies on.
    Json usage{{"daily_bytes", {0, 0, 0, 0, 0, 0, bytes}}};
    if (quota)
        usage["quota_bytes"] = *quota;
    return usage;
}

} // namespace

class StatsViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    // View-models hold a raw pointer to this rig's account. They are locals of the tests, so they
    // are gone before `cleanup` destroys the rig.
    std::unique_ptr<AccountFixture> rig;

    std::unique_ptr<StatsViewModel> loaded()
    {
        auto vm = std::make_unique<StatsViewModel>(rig->account.get());
        // On a timeout QTRY_VERIFY executes a bare `return;`, which would not compile in a
        // function that returns a value, hence the lambda. The failure is recorded, but only the
        // lambda is left: the caller still gets the view-model.
        [&] { QTRY_VERIFY(!vm->loadState()->busy()); }();
        return vm;
    }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void init()
    {
        // A new rig per test keeps usage data, faults and the request log of one test out of the
        // next.
        rig = std::make_unique<AccountFixture>(AccountFixture::defaultTimings);
        QVERIFY(rig->server.ready());
        QVERIFY(rig->adoptDemoSession());
    }
    void cleanup() { rig.reset(); }

    void quotaNearlyUsedUp()
    {
        // 90 of 100 is exactly the fraction at which the warning begins, so tone and flag have to
        // switch here.
        rig->demo().usage = weekOf(90, 100);
        auto vm = loaded();
        QCOMPARE(vm->loadState()->phase(), LoadState::Loaded);
        QVERIFY(!vm->unlimited());
        QCOMPARE(vm->usedText(), QStringLiteral("90.0 B"));
        QCOMPARE(vm->usedDetail(), QStringLiteral("of 100 B"));
        QCOMPARE(vm->remainingText(), QStringLiteral("10.0 B remaining"));
        QCOMPARE(vm->usedFraction(), 0.9);
        QVERIFY(vm->warning());
        QCOMPARE(vm->quotaTone(), Tone::Warn);
        QCOMPARE(vm->series().size(), 7);
        QCOMPARE(vm->series().last().toLongLong(), qint64(90));
        QVERIFY(vm->hasSeries());
        QCOMPARE(rig->last(QStringLiteral("/v1/me/usage")).query, QByteArray("period=7d"));
    }

    void noQuotaIsUnlimited()
    {
        rig->demo().usage = weekOf(2048, std::nullopt);
        auto vm = loaded();
        QVERIFY(vm->unlimited());
        QCOMPARE(vm->usedText(), QStringLiteral("2.00 KB"));
        // With no quota to measure against, the detail line names the period instead of a limit.
        QCOMPARE(vm->usedDetail(), QStringLiteral("in the last 7d"));
        QVERIFY(vm->remainingText().isEmpty());
        QVERIFY(!vm->warning());
        QCOMPARE(vm->quotaTone(), Tone::Muted);
    }

    void twelveServersShowTen()
    {
        Json rows = Json::array();
        // Each node's total is i + 100 * i, so node 12 has 1212 bytes, and 1212 / 1024 reads 1.18
        // KB. Ten rows, largest first, end at node 3.
        for (int i = 1; i <= 12; ++i)
            rows.push_back({{"node_id", "n" + std::to_string(i)}, {"hostname", "h" + std::to_string(i)},
                            {"region", "EU"}, {"bytes_up", i}, {"bytes_down", i * 100}});
        rig->demo().usage = weekOf(1, 10);
        // Has to follow the assignment above, which replaces the whole usage object and would drop
        // the rows.
        rig->demo().usage["by_node"] = rows;
        auto vm = loaded();
        QVERIFY(vm->hasNodes());
        QCOMPARE(vm->nodes()->rowCount(), 10);
        const QModelIndex first = vm->nodes()->index(0, 0);
        QCOMPARE(first.data(StatsNodeModel::LabelRole).toString(), QStringLiteral("h12 · EU"));
        QCOMPARE(first.data(StatsNodeModel::BytesRole).toString(), QStringLiteral("1.18 KB"));
        QCOMPARE(first.data(StatsNodeModel::FractionRole).toDouble(), 1.0);
        QCOMPARE(vm->nodes()->index(9, 0).data(StatsNodeModel::LabelRole).toString(), QStringLiteral("h3 · EU"));
    }

    // A failed load says why, in the shared failure texts, never "no data".
    void aFailedLoadIsAFailureWithARetry_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("text");
        const QString server = QStringLiteral("Server error. Please try again in a moment.");
        const QString network = QStringLiteral("Can't reach the server. Check your connection.");
        const QString other = QStringLiteral("Something went wrong. Please try again.");
        QTest::newRow("usage, server error") << "/v1/me/usage" << Fault::reply(500, R"({"error":"boom"})") << server;
        // The load takes two requests, and one failing is enough: although the totals arrive, the
        // whole load counts as failed and none of them are shown.
        QTest::newRow("by server, server error") << "/v1/me/usage/by-node" << Fault::reply(500, R"({"error":"boom"})") << server;
        QTest::newRow("usage, connection dropped") << "/v1/me/usage" << Fault::closed() << network;
        QTest::newRow("usage, not JSON") << "/v1/me/usage" << Fault::nonJson() << other;
    }
    void aFailedLoadIsAFailureWithARetry()
    {
        QFETCH(QString, route);
        QFETCH(Fault, fault);
        QFETCH(QString, text);
        rig->demo().usage = weekOf(90, 100);
        rig->backend().setFault(route, fault);
        auto vm = loaded();
        QCOMPARE(vm->loadState()->phase(), LoadState::Failed);
        QCOMPARE(vm->loadState()->text(), text);
        // Never an unlimited, empty period in its place.
        QVERIFY(!vm->unlimited());
        QVERIFY(vm->usedText().isEmpty());
        QVERIFY(!vm->hasSeries());
        QCOMPARE(vm->nodes()->rowCount(), 0);

        rig->backend().clearFaults();
        vm->refresh();
        // Checked without returning to the event loop: `refresh` itself has to enter Loading and
        // drop the old error text, not wait for the reply.
        QCOMPARE(vm->loadState()->phase(), LoadState::Loading);
        QVERIFY(vm->loadState()->text().isEmpty());
        QTRY_VERIFY(!vm->loadState()->busy());
        QCOMPARE(vm->loadState()->phase(), LoadState::Loaded);
        QVERIFY(vm->loadState()->text().isEmpty());
        QCOMPARE(vm->usedText(), QStringLiteral("90.0 B"));
    }

    void periodsLoadAndOnlyTheLatestShows()
    {
        rig->demo().usage = weekOf(10, std::nullopt);
        auto vm = loaded();
        // Forgets the first load's request, so the counts and the period list below cover only
        // what follows.
        rig->backend().clearRequests();
        vm->setPeriod(QStringLiteral("7d"));
        QVERIFY2(!vm->loadState()->busy(), "the period shown does nothing");
        QCOMPARE(rig->backend().hits(QStringLiteral("/v1/me/usage")), 0);

        // A slow load for 30 days, overtaken by one for 1 day.
        rig->backend().setFault(QStringLiteral("/v1/me/usage"), Fault{.times = 1, .headDelayMs = 400});
        vm->selectPeriod(2);
        QCOMPARE(vm->period(), QStringLiteral("30d"));
        vm->setPeriod(QStringLiteral("1d"));
        QCOMPARE(vm->periodIndex(), 0);
        QTRY_VERIFY(!vm->loadState()->busy());
        QTest::qWait(600); // the slow one has come back by now
        // A 1-day series has 24 points, so the length shows whose reply is on display. Had the
        // late one been accepted, it would have replaced this series during the wait.
        QCOMPARE(vm->series().size(), 24);
        QCOMPARE(vm->usedDetail(), QStringLiteral("in the last 1d"));
        QStringList periods;
        for (const auto& r : rig->backend().requestsTo(QStringLiteral("/v1/me/usage")))
            periods << QString::fromLatin1(r.query);
        // Both requests reached the server in this order, so the 30-day result was dropped by the
        // view-model and not merely never asked for.
        QCOMPARE(periods, (QStringList{QStringLiteral("period=30d"), QStringLiteral("period=1d")}));
    }
};

QTEST_GUILESS_MAIN(StatsViewModelTest)
#include "StatsViewModelTest.moc"
