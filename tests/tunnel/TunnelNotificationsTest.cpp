// What the tunnel controller tells its readers: one signal per concern
// (state, statistics, servers, settings) besides the general one, and the
// server list as a model that changes in place.

#include "TunnelFixture.h"

#include "tunnel/ServerListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace tarvex;
using namespace tarvex::test;

namespace {

ServerListModel::Row row(const QString& server, std::optional<int> latency = std::nullopt, bool active = false)
{
    ServerListModel::Row r;
    r.server = server;
    r.latency = latency;
    r.active = active;
    return r;
}

QStringList serversOf(const QAbstractItemModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.index(i, 0).data(ServerListModel::ServerRole).toString();
    return out;
}

struct Spies {
    explicit Spies(TunnelProvider& t)
        : any(&t, &TunnelProvider::changed), state(&t, &TunnelProvider::stateChanged),
          stats(&t, &TunnelProvider::statsChanged), servers(&t, &TunnelProvider::serversChanged),
          settings(&t, &TunnelProvider::settingsChanged)
    {
    }
    void clear()
    {
        for (QSignalSpy* s : {&any, &state, &stats, &servers, &settings})
            s->clear();
    }
    QSignalSpy any, state, stats, servers, settings;
};

} // namespace

using Rows = std::vector<ServerListModel::Row>;
Q_DECLARE_METATYPE(Rows)

class TunnelNotificationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TunnelFixture> f;

private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        f = std::make_unique<TunnelFixture>();
    }
    void cleanup()
    {
        f->wait(f->tunnel->disconnect());
        f.reset();
        EngineStandin::reset();
    }

    // From one list to the next, the rows that stay keep their identity
    // (a view keeps their delegates), and the model stays consistent.
    void modelChangesInPlace_data()
    {
        QTest::addColumn<Rows>("from");
        QTest::addColumn<Rows>("to");
        QTest::addColumn<int>("resets");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removes");
        QTest::addColumn<int>("moves");
        const auto a = row("a:1"), b = row("b:1"), c = row("c:1"), d = row("d:1");
        QTest::newRow("a latency arrives") << Rows{a, b, c} << Rows{a, row("b:1", 42), c} << 0 << 0 << 0 << 0;
        QTest::newRow("appended") << Rows{a, b} << Rows{a, b, c} << 0 << 1 << 0 << 0;
        QTest::newRow("one gone") << Rows{a, b, c} << Rows{a, c} << 0 << 0 << 1 << 0;
        QTest::newRow("two gone, one new") << Rows{a, b, c, d} << Rows{b, row("e:1")} << 0 << 1 << 2 << 0;
        QTest::newRow("a favourite to the top") << Rows{a, b, c} << Rows{c, a, b} << 0 << 0 << 0 << 1;
        QTest::newRow("a server twice") << Rows{a, b} << Rows{a, b, a} << 0 << 1 << 0 << 0;
        QTest::newRow("a repeat goes, the first stays") << Rows{a, b, a, c} << Rows{a, b, c} << 0 << 0 << 1 << 0;
        QTest::newRow("emptied") << Rows{a, b} << Rows{} << 0 << 0 << 1 << 0;
        // New rows that come together arrive in one insertion.
        QTest::newRow("from empty") << Rows{} << Rows{a, b} << 0 << 1 << 0 << 0;
        QTest::newRow("replaced in the middle") << Rows{a, b, c, d} << Rows{a, row("e:1"), row("f:1"), d} << 0 << 1 << 1 << 0;
        QTest::newRow("the last ones replaced") << Rows{a, b, c} << Rows{a, d, row("e:1")} << 0 << 1 << 1 << 0;
        QTest::newRow("moved within the ends") << Rows{a, b, c, d} << Rows{a, c, b, d} << 0 << 0 << 0 << 1;
        // An account sync: its first servers went, new ones came after the user's.
        QTest::newRow("gone at the front, new at the end")
            << Rows{a, b, c, d} << Rows{c, d, row("e:1"), row("f:1")} << 0 << 1 << 1 << 0;
        QTest::newRow("gone and new with a move") << Rows{a, b, c, d} << Rows{d, c, row("e:1")} << 0 << 1 << 1 << 1;
    }
    void modelChangesInPlace()
    {
        QFETCH(Rows, from);
        QFETCH(Rows, to);
        QFETCH(int, resets);
        QFETCH(int, inserts);
        QFETCH(int, removes);
        QFETCH(int, moves);
        ServerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.assign(from);
        // Every row that stays is followed through the change: the n-th row
        // of a server stays when the new list has that server n times.
        const auto countOf = [](const Rows& rows, const QString& server, std::size_t end) {
            return std::count_if(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(end),
                                 [&](const auto& r) { return r.server == server; });
        };
        std::vector<std::tuple<QPersistentModelIndex, QString, bool>> kept;
        for (std::size_t i = 0; i < from.size(); ++i) {
            const QString& server = from[i].server;
            kept.emplace_back(model.index(static_cast<int>(i), 0), server,
                              countOf(to, server, to.size()) > countOf(from, server, i));
        }
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        model.assign(to);
        QCOMPARE(model.rows().size(), to.size());
        for (std::size_t i = 0; i < to.size(); ++i)
            QVERIFY(model.rows()[i] == to[i]);
        QCOMPARE(reset.count(), resets);
        QCOMPARE(inserted.count(), inserts);
        QCOMPARE(removed.count(), removes);
        QCOMPARE(moved.count(), moves);
        for (const auto& [index, server, stays] : kept) {
            QCOMPARE(index.isValid(), stays);
            if (stays)
                QCOMPARE(index.data(ServerListModel::ServerRole).toString(), server);
        }
        // The same list again changes nothing.
        data.clear();
        model.assign(to);
        QCOMPARE(data.count(), 0);
    }

    void rolesForTheScreens()
    {
        ServerListModel model;
        const QHash<int, QByteArray> names = model.roleNames();
        for (const char* role : {"label", "server", "sni", "transport", "managed", "favorite", "active", "latency", "hasLatency"})
            QVERIFY2(names.values().contains(role), role);
        ServerListModel::Row r = row("de1.example:443", -1, true);
        r.managed = true;
        model.assign({r, row("x:1")});
        const QModelIndex first = model.index(0, 0);
        QCOMPARE(first.data(ServerListModel::LabelRole).toString(), "de1.example");
        QCOMPARE(first.data(ServerListModel::LatencyRole).toInt(), -1);
        QVERIFY(first.data(ServerListModel::ManagedRole).toBool());
        QVERIFY(first.data(ServerListModel::ActiveRole).toBool());
        QVERIFY(!model.index(1, 0).data(ServerListModel::HasLatencyRole).toBool());
        QVERIFY(!model.index(1, 0).data(ServerListModel::LatencyRole).isValid());
    }

    // Rows read from the configurations in any order are the rows they
    // show, and a row that differs in any field does not match.
    void rowsReadFromTheConfigurations()
    {
        std::vector<TunnelConfig> configs;
        for (const char* s : {"a:1", "b:1", "c:1", "d:1"})
            configs.push_back(localServer(s));
        // Far enough down the list that a row read on its own is a jump.
        for (int i = 4; i < 24; ++i)
            configs.push_back(localServer(QStringLiteral("n%1:1").arg(i)));
        configs[1].transport = "obfs";
        const QMap<int, int> latencies{{1, 10}, {3, -1}, {17, 42}, {22, 7}};
        const QSet<QString> managed{"b:1", "c:1"}, favorites{"d:1"};
        const ServerListModel::ConfigRows rows(configs, 2, latencies, managed, favorites);

        std::vector<ServerListModel::Row> expected;
        for (std::size_t i = 0; i < configs.size(); ++i) {
            ServerListModel::Row r = row(configs[i].server, latencies.contains(int(i)) ? std::optional(latencies[int(i)])
                                                                                      : std::nullopt, i == 2);
            r.sni = configs[i].sni;
            r.transport = configs[i].transport;
            r.managed = managed.contains(r.server);
            r.favorite = favorites.contains(r.server);
            expected.push_back(r);
        }
        const std::vector<std::function<void(ServerListModel::Row&)>> changes{
            [](auto& r) { r.server += "0"; },      [](auto& r) { r.sni += "x"; },
            [](auto& r) { r.transport += "x"; },   [](auto& r) { r.managed = !r.managed; },
            [](auto& r) { r.favorite = !r.favorite; }, [](auto& r) { r.active = !r.active; },
            [](auto& r) { r.latency = r.latency ? std::nullopt : std::optional(5); },
        };
        for (std::size_t i : {3, 1, 0, 2, 3, 1, 17, 18, 22, 9, 23, 17, 16, 22}) {
            QVERIFY(rows.row(i) == expected[i]);
            QVERIFY(rows.matches(expected[i], i));
            for (const auto& change : changes) {
                ServerListModel::Row other = expected[i];
                change(other);
                QVERIFY(!rows.matches(other, i));
            }
        }
    }

    // A sweep asked for while one runs (the account's servers arrive just
    // after the saved list was loaded) replaces it: each server is probed
    // once more, not twice over, and every one gets its latency.
    void aNewerSweepReplacesTheOneUnderWay()
    {
        TunnelProvider& t = *f->tunnel;
        std::vector<TunnelConfig> servers;
        for (int i = 2; i < 8; ++i)
            servers.push_back(localServer(QStringLiteral("127.0.0.%1:9").arg(i)));
        const int n = static_cast<int>(servers.size());
        f->wait(t.syncManagedConfigs(servers)); // starts a sweep of its own
        f->wait(t.pingAllServers());
        // Nothing listens on these ports: a sweep left running would go on
        // probing within moments.
        QTest::qWait(300);
        const int probes = count("TarvexTestConnection");
        QVERIFY2(probes >= n && probes <= n + 1, qPrintable(QString::number(probes)));
        QCOMPARE(t.latencies().size(), n);
    }

    // The controller's list changes reach its model in place.
    void controllerKeepsTheModelInStep()
    {
        TunnelProvider& t = *f->tunnel;
        QAbstractItemModel& model = *t.serverModel();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        f->wait(t.addConfig(localServer("127.0.0.1:9")));
        f->wait(t.syncManagedConfigs({localServer("127.0.0.2:9"), localServer("127.0.0.3:9")}));
        QCOMPARE(serversOf(model), (QStringList{"127.0.0.1:9", "127.0.0.2:9", "127.0.0.3:9"}));
        QVERIFY(model.index(0, 0).data(ServerListModel::ActiveRole).toBool());
        QVERIFY(model.index(1, 0).data(ServerListModel::ManagedRole).toBool());

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        // The probes fail (nothing listens): each latency changes one row.
        f->wait(t.pingAllServers());
        QCOMPARE(data.count(), 3);
        QCOMPARE(model.index(2, 0).data(ServerListModel::LatencyRole).toInt(), -1);
        // The account drops one server.
        f->wait(t.syncManagedConfigs({localServer("127.0.0.3:9")}));
        QCOMPARE(serversOf(model), (QStringList{"127.0.0.1:9", "127.0.0.3:9"}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(reset.count(), 0);
        f->wait(t.selectConfig(1));
        QVERIFY(model.index(1, 0).data(ServerListModel::ActiveRole).toBool());
        QVERIFY(!model.index(0, 0).data(ServerListModel::ActiveRole).toBool());
    }

    // Each change reaches the readers of its concern, and the general signal.
    void oneSignalPerConcern()
    {
        TunnelProvider& t = *f->tunnel;
        Spies spies(t);
        f->wait(t.addConfig(localServer()));
        QCOMPARE(spies.servers.count(), 1);
        QCOMPARE(spies.state.count() + spies.stats.count() + spies.settings.count(), 0);
        QCOMPARE(spies.any.count(), 1);

        spies.clear();
        t.setAutoConnect(true);
        f->wait(t.setKillSwitch(true));
        QCOMPARE(spies.settings.count(), 2);
        QCOMPARE(spies.state.count() + spies.stats.count() + spies.servers.count(), 0);

        spies.clear();
        f->wait(t.connect());
        QCOMPARE(t.state(), TunnelState::Connected);
        QVERIFY(spies.state.count() >= 2); // connecting, connected
        QCOMPARE(spies.servers.count() + spies.settings.count(), 0);

        // Statistics ticks move the statistics only.
        QTRY_VERIFY(t.stats().has_value());
        spies.clear();
        QTRY_VERIFY(spies.stats.count() >= 3);
        QCOMPARE(spies.state.count() + spies.servers.count() + spies.settings.count(), 0);
        QCOMPARE(spies.any.count(), spies.stats.count());

        spies.clear();
        f->wait(t.disconnect());
        QVERIFY(spies.state.count() >= 2); // disconnecting, disconnected
        QVERIFY(!t.stats().has_value());
        QVERIFY(spies.stats.count() >= 1);
    }
};

QTEST_GUILESS_MAIN(TunnelNotificationsTest)
#include "TunnelNotificationsTest.moc"
