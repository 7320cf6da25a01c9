// The connect screen's view-model over the real tunnel controller (driving
// the stand-in engine) and the real account object (the stand-in backend):
// what it shows, and which notifications a change sends.

#include "fixtures/AccountFixture.h"
#include "fixtures/TunnelFixture.h"

#include "ui/screens/connect/ConnectViewModel.h"

#include <QSignalSpy>

#include <condition_variable>
#include <mutex>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// A server-list store whose read waits until it is let go, with one stored server.
class HeldListStore final : public SecretStore {
public:
    explicit HeldListStore(QString list) : list_(std::move(list)) {}
    std::optional<QString> read(const QString& key) override
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return !held_; });
        return key == QLatin1String("saved_configs") ? std::optional<QString>(list_) : std::nullopt;
    }
    bool write(const QString&, const QString&) override { return true; }
    bool remove(const QString&) override { return true; }
    void release()
    {
        {
            std::lock_guard lock(m_);
            held_ = false;
        }
        cv_.notify_all();
    }

private:
    QString list_;
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = true;
};

} // namespace

class ConnectViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TunnelFixture> t;
    std::unique_ptr<AccountFixture> a;
    LocationServer catalogued; // a server of the catalogue, with its country and city
    QString countryCode, cityName;

    // A signed-in account whose catalogue is loaded, and a tunnel whose
    // active server is `server`.
    void setUpWith(const QString& server)
    {
        TunnelConfig c = localServer(server);
        t->wait(t->tunnel->addConfig(c));
    }

private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        t = std::make_unique<TunnelFixture>();
        a = std::make_unique<AccountFixture>();
        QVERIFY(a->server.ready());
        QVERIFY(a->signIn());
        const QList<LocationCountry> countries = QCoro::waitFor(a->account->ensureLocations());
        for (const LocationCountry& country : countries) {
            for (const LocationCity& city : country.cities) {
                if (!city.servers.isEmpty() && !country.code.isEmpty() && !city.name.isEmpty()) {
                    catalogued = city.servers.first();
                    countryCode = country.code;
                    cityName = city.name;
                    return;
                }
            }
        }
        QFAIL("the demo catalogue has no server with a country and a city");
    }
    void cleanup()
    {
        EngineStandin::release();
        if (t)
            t->wait(t->tunnel->disconnect());
        t.reset();
        a.reset();
        EngineStandin::reset();
    }

    // The fault this guards against: every statistics tick re-read the
    // whole screen and searched the location catalogue again.
    void statisticsTicksMoveOnlyTheStatistics()
    {
        setUpWith(catalogued.host);
        ConnectViewModel vm(t->tunnel.get(), a->account.get(), t->clock, nullptr);
        t->wait(t->tunnel->connect());
        QCOMPARE(t->tunnel->state(), TunnelState::Connected);
        QTRY_VERIFY(t->tunnel->stats().has_value());

        QSignalSpy changed(&vm, &ConnectViewModel::changed);
        QSignalSpy stats(&vm, &ConnectViewModel::statsChanged);
        const int lookups = vm.pathLookups();
        QTRY_VERIFY(stats.count() >= 3);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(vm.pathLookups(), lookups);
        QVERIFY(vm.upText() != QStringLiteral("—"));
        QCOMPARE(vm.protocolValue(), t->tunnel->stats()->transport.isEmpty() ? localServer().transport
                                                                              : t->tunnel->stats()->transport);
    }

    void followsTheConnectionState()
    {
        setUpWith(catalogued.host);
        ConnectViewModel vm(t->tunnel.get(), a->account.get(), t->clock, nullptr);
        QCOMPARE(vm.statusKey(), "notConnected");
        QCOMPARE(vm.stateTone(), Tone::Muted);
        QCOMPARE(vm.uptime(), "--:--:--");
        QCOMPARE(vm.upText(), "—");
        QVERIFY(!vm.ticking());

        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 200}});
        auto connecting = t->tunnel->connect();
        QCOMPARE(vm.statusKey(), "connecting");
        QCOMPARE(vm.stateTone(), Tone::Warn);
        QVERIFY(vm.working());
        t->wait(std::move(connecting));

        QCOMPARE(vm.statusKey(), "connected");
        QCOMPARE(vm.stateTone(), Tone::Good);
        QVERIFY(vm.ticking());
        t->clock.advance((3600 + 2 * 60 + 3) * 1000);
        QCOMPARE(vm.uptime(), "01:02:03");

        t->wait(t->tunnel->disconnect());
        QCOMPARE(vm.stateTone(), Tone::Muted);
        QVERIFY(!vm.ticking());
        QCOMPARE(vm.uptime(), "--:--:--");
    }

    // Where the traffic leaves, from the catalogue: looked up again when the
    // servers change, not on every read.
    void trustCardAndChipFromTheCatalogue()
    {
        setUpWith(catalogued.host);
        ConnectViewModel vm(t->tunnel.get(), a->account.get(), t->clock, nullptr);
        const QString host = TunnelProvider::configLabel(localServer(catalogued.host));
        QCOMPARE(vm.exitValue(), countryCode + " · " + host);
        QCOMPARE(vm.cityValue(), cityName);
        QCOMPARE(vm.regionDetail(), countryCode.toUpper() + " · " + cityName);
        QCOMPARE(vm.logsTone(), catalogued.trafficLogEnabled ? Tone::Bad : Tone::Good);

        // A server the catalogue does not know: the SNI names the region.
        QSignalSpy changed(&vm, &ConnectViewModel::changed);
        const TunnelConfig unknown = localServer(QStringLiteral("127.0.0.1:9"));
        t->wait(t->tunnel->addConfig(unknown));
        t->wait(t->tunnel->selectConfig(1));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(vm.exitValue(), "127.0.0.1");
        QCOMPARE(vm.cityValue(), "");
        QCOMPARE(vm.regionDetail(), unknown.sni);
        QCOMPARE(vm.logsTone(), Tone::Good);
    }

    void pingOfTheActiveServer()
    {
        // Nothing listens on the port: the probe fails.
        setUpWith(QStringLiteral("127.0.0.1:9"));
        ConnectViewModel vm(t->tunnel.get(), a->account.get(), t->clock, nullptr);
        QCOMPARE(vm.pingText(), "…");
        QCOMPARE(vm.pingTone(), Tone::Muted);
        QSignalSpy changed(&vm, &ConnectViewModel::changed);
        t->wait(t->tunnel->pingAllServers());
        QVERIFY(changed.count() >= 1);
        QCOMPARE(vm.pingText(), "---");
        QCOMPARE(vm.pingTone(), Tone::Bad);
    }

    // A sync while connected that takes the tunnel's server out of the list
    // (the active index moves to another one, nobody reconnects): the card
    // and the chip go on describing the server the traffic uses until the
    // tunnel is down; the power button still stops that tunnel.
    void cardDescribesTheServerTheTunnelRunsOn_data()
    {
        QTest::addColumn<bool>("listEmptied");
        QTest::newRow("another server becomes active") << false;
        QTest::newRow("no server left") << true;
    }
    void cardDescribesTheServerTheTunnelRunsOn()
    {
        QFETCH(bool, listEmptied);
        const TunnelConfig running = localServer(catalogued.host);
        const TunnelConfig other = localServer(QStringLiteral("127.0.0.1:9"));
        t->wait(t->tunnel->syncManagedConfigs({running, other}));
        ConnectViewModel vm(t->tunnel.get(), a->account.get(), t->clock, nullptr);
        t->wait(t->tunnel->connect());
        QCOMPARE(t->tunnel->state(), TunnelState::Connected);
        const QString host = TunnelProvider::configLabel(running);
        const QString exit = countryCode + " · " + host;
        const QString region = countryCode.toUpper() + " · " + cityName;
        QCOMPARE(vm.exitValue(), exit);

        t->wait(t->tunnel->syncManagedConfigs(listEmptied ? std::vector<TunnelConfig>{}
                                                          : std::vector<TunnelConfig>{other}));
        QCOMPARE(t->tunnel->activeConfig() ? t->tunnel->activeConfig()->server : QString(),
                 listEmptied ? QString() : other.server);
        QCOMPARE(t->tunnel->state(), TunnelState::Connected);
        QVERIFY(vm.hasActive());
        QCOMPARE(vm.exitValue(), exit);
        QCOMPARE(vm.cityValue(), cityName);
        QCOMPARE(vm.regionDetail(), region);
        QCOMPARE(vm.logsTone(), catalogued.trafficLogEnabled ? Tone::Bad : Tone::Good);

        // The power button stops the tunnel it describes; then the card
        // follows the list.
        QSignalSpy routes(&vm, &ConnectViewModel::openRoutesRequested);
        vm.power();
        QTRY_COMPARE(t->tunnel->state(), TunnelState::Disconnected);
        QCOMPARE(routes.count(), 0);
        QCOMPARE(vm.hasActive(), !listEmptied);
        QCOMPARE(vm.exitValue(), listEmptied ? QString() : QStringLiteral("127.0.0.1"));
        QCOMPARE(vm.regionDetail(), listEmptied ? QString() : other.sni);
    }

    // While the stored list is still being read the screen says so: no
    // "Choose location", and the power button neither opens the routes nor
    // connects; once read, the stored server shows.
    void listStillBeingReadShowsAsLoading()
    {
        const TunnelConfig stored = localServer(catalogued.host);
        HeldListStore store(json::writeQ(Json::array({stored.toMap()})));
        TunnelProvider tunnel(t->prefs, store, t->clock, t->resolver, fastTimings());
        ConnectViewModel vm(&tunnel, a->account.get(), t->clock, nullptr);
        QVERIFY(!vm.loading());
        QSignalSpy changed(&vm, &ConnectViewModel::changed);
        auto loading = tunnel.loadConfig();
        QVERIFY(vm.loading());
        QVERIFY(changed.count() >= 1);
        QVERIFY(!vm.hasActive());
        QSignalSpy routes(&vm, &ConnectViewModel::openRoutesRequested);
        vm.power();
        QCOMPARE(routes.count(), 0);

        store.release();
        t->wait(std::move(loading));
        QVERIFY(!vm.loading());
        QVERIFY(vm.hasActive());
        QCOMPARE(vm.exitValue(), countryCode + " · " + TunnelProvider::configLabel(stored));
        QCOMPARE(tunnel.state(), TunnelState::Disconnected);
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), 0);
    }

    // The kill-switch warning shows while the switch blocks traffic with no
    // tunnel up or coming up: it goes as soon as a connect starts, comes
    // back when the connect fails, and its "Disable" stores the switch off
    // without asking an engine that runs no tunnel.
    void killSwitchWarningFollowsTheTunnel()
    {
        setUpWith(catalogued.host);
        ConnectViewModel vm(t->tunnel.get(), a->account.get(), t->clock, nullptr);
        QVERIFY(!vm.killSwitchWarning());
        QSignalSpy warning(&vm, &ConnectViewModel::killSwitchWarningChanged);
        t->wait(t->tunnel->setKillSwitch(true));
        QVERIFY(vm.killSwitchWarning());
        QCOMPARE(warning.count(), 1);

        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 100}, {"reply", "listen refused"}});
        auto connecting = t->tunnel->connect();
        QVERIFY(!vm.killSwitchWarning());
        t->wait(std::move(connecting));
        QCOMPARE(t->tunnel->state(), TunnelState::Error);
        QVERIFY(vm.killSwitchWarning());
        QCOMPARE(warning.count(), 3);

        vm.disableKillSwitch();
        QVERIFY(!vm.killSwitchWarning());
        QVERIFY(!t->tunnel->killSwitch());
        QCOMPARE(t->prefs.getBool("kill_switch"), false);
        QCOMPARE(count("TarvexSetKillSwitch"), 0);
    }

    void powerWithoutAServerOpensTheRoutes()
    {
        ConnectViewModel vm(t->tunnel.get(), a->account.get(), t->clock, nullptr);
        QSignalSpy routes(&vm, &ConnectViewModel::openRoutesRequested);
        QVERIFY(!vm.hasActive());
        vm.power();
        QCOMPARE(routes.count(), 1);
        QCOMPARE(t->tunnel->state(), TunnelState::Disconnected);
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), 0);
    }
};

QTEST_GUILESS_MAIN(ConnectViewModelTest)
#include "ConnectViewModelTest.moc"
