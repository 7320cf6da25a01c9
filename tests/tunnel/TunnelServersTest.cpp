// The server list and the tunnel settings: loading and its migrations, the
// account sync, the automatic connect, latency probes and the setters.

#include "fixtures/TunnelFixture.h"
#include "tunnel/ServerListStore.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QTcpServer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace tarvex;
using namespace tarvex::test;

namespace {

QString listText(const std::vector<TunnelConfig>& configs)
{
    Json list = Json::array();
    for (const TunnelConfig& c : configs)
        list.push_back(c.toMap());
    return json::writeQ(list);
}

QStringList keys(const TunnelProvider& tunnel)
{
    QStringList out;
    for (const TunnelConfig& c : tunnel.configs())
        out.push_back(c.server);
    return out;
}

TunnelConfig server(const QString& key, const QString& psk = QStringLiteral("k"))
{
    TunnelConfig c = localServer(key);
    c.psk = psk;
    return c;
}

// The fast timings with a change.
TunnelTimings fastTimingsWith(const std::function<void(TunnelTimings&)>& change)
{
    TunnelTimings t = fastTimings();
    change(t);
    return t;
}

std::vector<TunnelConfig> servers(const QStringList& keys)
{
    std::vector<TunnelConfig> out;
    for (const QString& k : keys)
        out.push_back(server(k));
    return out;
}

// The server list's own store, called from the store's workers: it keeps
// every text written, in order; the test can hold writes up, or slow them.
class HeldStore final : public SecretStore {
public:
    std::optional<QString> read(const QString&) override { return std::nullopt; }
    bool write(const QString&, const QString& value) override
    {
        std::unique_lock lock(m_);
        ++inside_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return !held_; });
        if (slow_.count() > 0) {
            lock.unlock();
            std::this_thread::sleep_for(slow_);
            lock.lock();
        }
        written_.push_back(value);
        return true;
    }
    bool remove(const QString&) override { return true; }

    void hold()
    {
        std::lock_guard lock(m_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_);
            held_ = false;
        }
        cv_.notify_all();
    }
    void slowDown(std::chrono::milliseconds each)
    {
        std::lock_guard lock(m_);
        slow_ = each;
    }
    // Until `n` writes have started.
    bool waitInside(int n)
    {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_ >= n; });
    }
    QStringList written()
    {
        std::lock_guard lock(m_);
        return written_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    std::chrono::milliseconds slow_{0};
    int inside_ = 0;
    QStringList written_;
};

} // namespace

class TunnelServersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TunnelFixture> f;
    TunnelProvider& tunnel() { return *f->tunnel; }
    std::optional<QString> storedList()
    {
        f->stored();
        auto it = f->secrets.values.find("saved_configs");
        if (it == f->secrets.values.end())
            return std::nullopt;
        return it->second;
    }

private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        f = std::make_unique<TunnelFixture>();
    }
    void cleanup()
    {
        f.reset();
        EngineStandin::reset();
    }

    // ---- loading ----

    void freshStartLoadsDefaults()
    {
        f->wait(tunnel().loadConfig());
        QVERIFY(tunnel().configs().empty());
        QCOMPARE(tunnel().activeIndex(), -1);
        QCOMPARE(tunnel().desktopVpnEnabled(), true);
        QCOMPARE(tunnel().disableIPv6(), true);
        QCOMPARE(tunnel().killSwitch(), false);
        QCOMPARE(tunnel().dnsUpstream(), "1.1.1.1:53");
    }

    void olderSingleServerProfileIsMigrated()
    {
        f->prefs.setString("server", "127.0.0.1:8443");
        f->prefs.setString("sni", "old.example");
        f->prefs.setString("psk", "old-psk");
        f->prefs.setString("user_id", "old-user");
        f->wait(tunnel().loadConfig());

        QCOMPARE(tunnel().configs().size(), 1u);
        const TunnelConfig& c = tunnel().configs()[0];
        QCOMPARE(c.server, "127.0.0.1:8443");
        QCOMPARE(c.sni, "old.example");
        QCOMPARE(c.psk, "old-psk");
        QCOMPARE(c.listen, "127.0.0.1:1080");
        QCOMPARE(c.rotationThresholdKb, 64);
        QCOMPARE(tunnel().activeIndex(), 0);
        QCOMPARE(f->prefs.getInt("active_config_index").value_or(-9), 0);
        // The list, with the key, is in the secret store; the whole older entry is gone.
        const Json stored = json::parse(storedList().value_or("null"));
        QCOMPARE(stored.size(), 1u);
        JCOMPARE(stored[0]["psk"], "old-psk");
        QVERIFY(!f->prefs.contains("saved_configs"));
        for (const QString& key : TunnelConfig::legacyProfileKeys())
            QVERIFY2(!f->prefs.contains(key), qPrintable(key));
    }

    // An entry an earlier version left behind beside a list it had already
    // moved goes at the next start, so that a list emptied later does not
    // bring it back; one whose move could not be stored stays for the next try.
    void olderProfileLeftBesideAListGoes_data()
    {
        QTest::addColumn<bool>("listStored");
        QTest::addColumn<bool>("secretWriteFails");
        QTest::newRow("beside a stored list") << true << false;
        QTest::newRow("move not stored") << false << true;
    }
    void olderProfileLeftBesideAListGoes()
    {
        QFETCH(bool, listStored);
        QFETCH(bool, secretWriteFails);
        if (listStored)
            f->prefs.setString("saved_configs", listText(servers({"127.0.0.1:1"})));
        f->prefs.setString("server", "127.0.0.1:8443");
        f->prefs.setString("user_id", "old-user");
        f->secrets.failWrites = secretWriteFails;
        f->wait(tunnel().loadConfig());
        QCOMPARE(f->prefs.contains("server"), !listStored);
        QCOMPARE(f->prefs.contains("user_id"), !listStored);
    }

    void listInThePreferenceStoreMovesToTheSecretStore_data()
    {
        QTest::addColumn<bool>("secretWriteFails");
        QTest::newRow("moved") << false;
        QTest::newRow("secret store refuses") << true;
    }
    void listInThePreferenceStoreMovesToTheSecretStore()
    {
        QFETCH(bool, secretWriteFails);
        f->prefs.setString("saved_configs", listText(servers({"127.0.0.1:1", "127.0.0.1:2"})));
        f->secrets.failWrites = secretWriteFails;
        f->wait(tunnel().loadConfig());
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:1", "127.0.0.1:2"}));
        // Only a copy that reached the secret store lets the older one go.
        QCOMPARE(f->prefs.contains("saved_configs"), secretWriteFails);
        QCOMPARE(storedList().has_value(), !secretWriteFails);
    }

    void damagedElementIsSkipped()
    {
        Json list = Json::array();
        list.push_back(server("127.0.0.1:1").toMap());
        Json bad = server("127.0.0.1:2").toMap();
        bad["rotation_threshold_kb"] = 12.0;
        list.push_back(bad);
        list.push_back(42);
        list.push_back(server("127.0.0.1:3").toMap());
        f->secrets.values["saved_configs"] = json::writeQ(list);
        f->prefs.setInt("active_config_index", 1);
        f->prefs.setBool("auto_connect", true);
        f->wait(tunnel().loadConfig());
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:1", "127.0.0.1:3"}));
        QCOMPARE(tunnel().activeIndex(), 1);
        QCOMPARE(tunnel().autoConnect(), true);
        // The next write keeps both readable servers.
        tunnel().addConfig(server("127.0.0.1:4"));
        QCOMPARE(json::parse(*storedList()).size(), 3u);
    }

    void unreadableListStopsTheLoad()
    {
        f->secrets.values["saved_configs"] = "{not json";
        f->prefs.setBool("auto_connect", true);
        f->prefs.setBool("kill_switch", true);
        f->wait(tunnel().loadConfig());
        QVERIFY(tunnel().configs().empty());
        QCOMPARE(tunnel().killSwitch(), true); // read before the list
        QCOMPARE(tunnel().autoConnect(), false);
    }

    void activeIndexOnLoad_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored"); // -100: absent
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << 2 << -100 << 0;
        QTest::newRow("absent, no servers") << 0 << -100 << -1;
        QTest::newRow("in range") << 2 << 1 << 1;
        QTest::newRow("past the end") << 2 << 5 << 0;
        QTest::newRow("equal to the count") << 2 << 2 << 0;
    }
    void activeIndexOnLoad()
    {
        QFETCH(int, count);
        QFETCH(int, stored);
        QFETCH(int, expected);
        QStringList ks;
        for (int i = 0; i < count; ++i)
            ks << QStringLiteral("127.0.0.1:%1").arg(i + 1);
        if (count > 0)
            f->secrets.values["saved_configs"] = listText(servers(ks));
        if (stored != -100)
            f->prefs.setInt("active_config_index", stored);
        f->wait(tunnel().loadConfig());
        QCOMPARE(tunnel().activeIndex(), expected);
    }

    // The stored active entry is found without parsing the rest of the list.
    void activeEntryIsReadAhead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected"); // empty: none
        const QString three = listText(servers({"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3"}));
        QTest::newRow("first") << three << 0 << "127.0.0.1:1";
        QTest::newRow("last") << three << 2 << "127.0.0.1:3";
        QTest::newRow("past the end: the first") << three << 7 << "127.0.0.1:1";
        QTest::newRow("none active") << three << -1 << "";
        // Brackets, commas and quotes inside texts are no structure.
        TunnelConfig tricky = server("127.0.0.1:5", QStringLiteral("k\"],{[,\\"));
        tricky.sni = QStringLiteral("a,b]}");
        QTest::newRow("texts holding brackets") << listText({tricky, server("127.0.0.1:6")}) << 1 << "127.0.0.1:6";
        QTest::newRow("spaces between") << "[\n  " + json::writeQ(server("127.0.0.1:7").toMap()) + " ,\n "
                + json::writeQ(server("127.0.0.1:8").toMap()) + "\n]" << 1 << "127.0.0.1:8";
        QTest::newRow("empty list") << "[]" << 0 << "";
        QTest::newRow("not a list") << R"({"server":"127.0.0.1:1"})" << 0 << "";
        QTest::newRow("damaged element") << R"([{"server":1}])" << 0 << "";
        QTest::newRow("not JSON") << "[{not json" << 0 << "";
    }
    void activeEntryIsReadAhead()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, expected);
        const std::optional<TunnelConfig> found = ServerListStore::peek(text, position);
        QCOMPARE(found ? found->server : QString(), expected);
    }

    // While thousands of servers are parsed, the screens already have the
    // stored active one; the list then names the same server.
    void activeServerIsKnownWhileTheListIsRead()
    {
        QStringList ks;
        for (int i = 0; i < 300; ++i)
            ks << QStringLiteral("127.0.0.1:%1").arg(1000 + i);
        f->secrets.values["saved_configs"] = listText(servers(ks));
        f->prefs.setInt("active_config_index", 200);
        QString whileLoading;
        int listedWhileLoading = -1;
        connect(&tunnel(), &TunnelProvider::serversChanged, this, [&] {
            if (tunnel().serversLoading() && tunnel().activeConfig() && whileLoading.isEmpty()) {
                whileLoading = tunnel().activeConfig()->server;
                listedWhileLoading = int(tunnel().configs().size());
            }
        });
        f->wait(tunnel().loadConfig());
        QCOMPARE(whileLoading, ks[200]);
        QCOMPARE(listedWhileLoading, 0);
        QVERIFY(!tunnel().serversLoading());
        QCOMPARE(tunnel().activeIndex(), 200);
        QCOMPARE(tunnel().activeConfig()->server, ks[200]);
    }

    // A start shows the active server from its small copy while the list's
    // megabytes are still being read; a copy of another position, or a
    // damaged one, is passed over for the list's own entry.
    void theActiveServerComesFromItsCopyBeforeTheList_data()
    {
        QTest::addColumn<QString>("copy"); // empty: none stored
        QTest::addColumn<bool>("beforeTheList");
        const TunnelConfig active = server("127.0.0.1:1200");
        QTest::newRow("its copy") << ServerListStore::activeEntry(active, 200) << true;
        QTest::newRow("a copy of another position") << ServerListStore::activeEntry(server("127.0.0.1:9"), 3) << false;
        QTest::newRow("a damaged copy") << QStringLiteral("{\"position\":200,\"config\":{\"server\":7}}") << false;
        QTest::newRow("no copy (an older version's list)") << QString() << false;
    }
    void theActiveServerComesFromItsCopyBeforeTheList()
    {
        QFETCH(QString, copy);
        QFETCH(bool, beforeTheList);
        QStringList ks;
        for (int i = 0; i < 300; ++i)
            ks << QStringLiteral("127.0.0.1:%1").arg(1000 + i);
        f->secrets.values["saved_configs"] = listText(servers(ks));
        f->prefs.setInt("active_config_index", 200);
        if (!copy.isEmpty())
            f->activeCopy.values[ServerListStore::kActiveKey] = copy;
        // The list's read is held on its worker until the test lets it go.
        std::mutex m;
        std::condition_variable cv;
        std::atomic<bool> inside = false;
        bool released = false;
        f->secrets.beforeCall = [&](const QString&) {
            std::unique_lock lock(m);
            inside = true;
            cv.wait(lock, [&] { return released; });
        };
        const auto release = [&] {
            std::lock_guard lock(m);
            released = true;
            cv.notify_all();
        };
        struct Release {
            std::function<void()> go;
            ~Release() { go(); }
        } atEnd{release};

        QCoro::Task<void> loading = tunnel().loadConfig();
        // The UI thread's loop runs meanwhile: the load asks for the list from it.
        QTRY_VERIFY_WITH_TIMEOUT(inside.load(), 5000);
        if (beforeTheList) {
            QTRY_VERIFY(tunnel().activeConfig() != nullptr);
            QCOMPARE(tunnel().activeConfig()->server, ks[200]);
            QVERIFY(tunnel().serversLoading());
            QVERIFY(tunnel().activeEntryRead().isFinished());
        } else {
            // Only the list holds it: nothing to show while the list is held.
            QTest::qWait(50);
            QVERIFY(tunnel().activeConfig() == nullptr);
            QVERIFY(!tunnel().activeEntryRead().isFinished());
        }
        release();
        f->wait(std::move(loading));
        QCOMPARE(tunnel().activeIndex(), 200);
        QCOMPARE(tunnel().activeConfig()->server, ks[200]);
    }

    // The list itself is read after the window's first page when the page
    // has its server from the copy; without a copy the list is read at once,
    // as the page's server is in it.
    void theListWaitsForTheFirstPageWhenItsServerIsKnown_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("a copy") << true;
        QTest::newRow("no copy") << false;
    }
    void theListWaitsForTheFirstPageWhenItsServerIsKnown()
    {
        QFETCH(bool, copy);
        const QStringList ks{"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3"};
        f->secrets.values["saved_configs"] = listText(servers(ks));
        f->prefs.setInt("active_config_index", 1);
        if (copy)
            f->activeCopy.values[ServerListStore::kActiveKey] = ServerListStore::activeEntry(server(ks[1]), 1);
        QPromise<void> firstPage;
        firstPage.start();
        QCoro::Task<void> loading = tunnel().loadConfig(firstPage.future());
        QTRY_VERIFY(tunnel().activeEntryRead().isFinished());
        QCOMPARE(tunnel().activeConfig()->server, ks[1]);
        const auto listRead = [&] { return f->secrets.calls().contains(QStringLiteral("read:saved_configs")); };
        if (copy) {
            QTest::qWait(50);
            QVERIFY2(!listRead(), "the list was read before the first page");
            QVERIFY(tunnel().serversLoading());
        } else {
            QTRY_VERIFY(!tunnel().serversLoading());
            QVERIFY(listRead());
        }
        firstPage.finish();
        f->wait(std::move(loading));
        QCOMPARE(keys(tunnel()), ks);
        QCOMPARE(tunnel().activeIndex(), 1);
    }

    // The copy is written with every list and names the active entry; the
    // end of the account's state takes it with the list.
    void theActiveServersCopyFollowsTheListAndGoesWithIt()
    {
        const QStringList ks{"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3"};
        f->secrets.values["saved_configs"] = listText(servers(ks));
        f->prefs.setInt("active_config_index", 0);
        f->wait(tunnel().loadConfig());
        const auto copy = [&]() -> std::pair<qint64, QString> {
            const std::optional<QString> text = f->activeCopy.stored(ServerListStore::kActiveKey);
            if (!text)
                return {-1, QString()};
            const Json entry = json::parseObject(*text);
            return {json::getInt(entry, "position"), json::getQString(json::getObject(entry, "config"), "server")};
        };
        f->wait(tunnel().selectConfig(2));
        f->stored();
        QCOMPARE(copy(), std::make_pair(qint64(2), ks[2]));
        // The copy holds the server's secrets as the list does: only in the secret store.
        QVERIFY(f->activeCopy.stored(ServerListStore::kActiveKey)->contains(QStringLiteral("\"psk\"")));
        f->wait(tunnel().resetAccountState());
        f->stored();
        QCOMPARE(copy(), std::make_pair(qint64(-1), QString()));
        QVERIFY(!f->secrets.stored("saved_configs"));
    }

    void dnsMigration_data()
    {
        QTest::addColumn<QString>("storedSetting"); // empty: absent
        QTest::addColumn<QString>("configDns");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("written");
        QTest::newRow("taken from the server") << "" << "9.9.9.9:53" << "9.9.9.9:53" << true;
        QTest::newRow("default is not written") << "" << "1.1.1.1:53" << "1.1.1.1:53" << false;
        QTest::newRow("stored setting wins") << "8.8.8.8:53" << "9.9.9.9:53" << "8.8.8.8:53" << true;
    }
    void dnsMigration()
    {
        QFETCH(QString, storedSetting);
        QFETCH(QString, configDns);
        QFETCH(QString, expected);
        QFETCH(bool, written);
        TunnelConfig first = server("127.0.0.1:1");
        TunnelConfig active = server("127.0.0.1:2");
        active.dnsUpstream = configDns;
        f->secrets.values["saved_configs"] = listText({first, active});
        f->prefs.setInt("active_config_index", 1);
        if (!storedSetting.isEmpty())
            f->prefs.setString("dns_upstream", storedSetting);
        f->wait(tunnel().loadConfig());
        QCOMPARE(tunnel().dnsUpstream(), expected);
        QCOMPARE(f->prefs.getString("dns_upstream").has_value(), written);
        if (written)
            QCOMPARE(*f->prefs.getString("dns_upstream"), expected);
    }

    void favouritesComeFirst()
    {
        f->secrets.values["saved_configs"] = listText(servers({"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3"}));
        f->prefs.setStringList("favorite_configs", {"127.0.0.1:3"});
        f->prefs.setInt("active_config_index", 0);
        f->wait(tunnel().loadConfig());
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:3", "127.0.0.1:1", "127.0.0.1:2"}));
        QCOMPARE(tunnel().activeConfig()->server, "127.0.0.1:1");
    }

    void changesAskedDuringTheLoadWaitForIt()
    {
        f->secrets.values["saved_configs"] = listText(servers({"127.0.0.1:9"}));
        auto loading = tunnel().loadConfig();
        auto syncing = tunnel().syncManagedConfigs(servers({"127.0.0.1:1"}));
        f->wait(std::move(syncing));
        f->wait(std::move(loading));
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:9", "127.0.0.1:1"}));
        QCOMPARE(json::parse(*storedList()).size(), 2u);
    }

    // ---- storing the list ----

    // The store's worker is handed the list and serialises it while this
    // thread goes on changing it: each write holds the list exactly as it was
    // at its change, never one with a later change mixed in, and they arrive
    // in order, so the last change is what stays.
    void eachWriteHoldsTheListOfItsChange()
    {
        HeldStore store;
        PreferenceStore prefs;
        TunnelProvider t(prefs, store, f->clock, f->resolver, fastTimings());
        EngineStandin::script("TarvexTestConnection", {{"hang", true}});
        f->wait(t.loadConfig());
        store.hold();
        // An addition ends once its list is stored: it is not waited for here.
        QCoro::Task<bool> firstAdd = t.addConfig(server("127.0.0.1:9"));
        QVERIFY(store.waitInside(1)); // the first write is held up in the store
        // The next worker now waits for the store with the list of this sync...
        f->wait(t.syncManagedConfigs(servers({"127.0.0.1:1", "127.0.0.1:2"})));
        const QString afterSync = listText(t.configs());
        // ...while the list changes twice more.
        QCoro::Task<bool> secondAdd = t.addConfig(server("127.0.0.1:8"));
        const QString afterAdd = listText(t.configs());
        f->wait(t.syncManagedConfigs(servers({"127.0.0.1:2"})));
        const QString afterSecondSync = listText(t.configs());
        store.release();
        QVERIFY(f->wait(std::move(firstAdd)));
        QVERIFY(f->wait(std::move(secondAdd)));
        t.whenStored().waitForFinished();
        QCOMPARE(store.written(), (QStringList{listText(servers({"127.0.0.1:9"})), afterSync, afterAdd, afterSecondSync}));
        QCOMPARE(afterSecondSync, listText({server("127.0.0.1:9"), server("127.0.0.1:2"), server("127.0.0.1:8")}));
        EngineStandin::release();
    }

    // A controller destroyed right after a change (the process ends) has
    // stored it first, however slow the store.
    void destructionWaitsForTheLastWrite()
    {
        HeldStore store;
        store.slowDown(std::chrono::milliseconds(300));
        PreferenceStore prefs;
        EngineStandin::script("TarvexTestConnection", {{"hang", true}});
        {
            TunnelProvider t(prefs, store, f->clock, f->resolver, fastTimings());
            f->wait(t.loadConfig());
            f->wait(t.syncManagedConfigs(servers({"127.0.0.1:1"})));
            f->wait(t.addConfig(server("127.0.0.1:9")));
        }
        const QStringList written = store.written();
        QCOMPARE(written.size(), 2);
        QCOMPARE(written.last(), listText(servers({"127.0.0.1:1", "127.0.0.1:9"})));
        EngineStandin::release();
    }

    // An addition answers whether its list reached the store. One that did
    // not takes the server out again (with its latency, and the active
    // index it set), so that the list holds what the next start finds.
    void additionThatCannotBeStoredIsTakenBack_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("active");
        QTest::newRow("into an empty list") << QStringList{} << -1;
        QTest::newRow("after two servers") << QStringList{"127.0.0.1:1", "127.0.0.1:2"} << 1;
    }
    void additionThatCannotBeStoredIsTakenBack()
    {
        QFETCH(QStringList, present);
        QFETCH(int, active);
        f->wait(tunnel().loadConfig());
        for (const QString& key : present)
            QVERIFY(f->wait(tunnel().addConfig(server(key))));
        if (active >= 0)
            f->wait(tunnel().selectConfig(active));
        f->stored();
        const std::optional<QString> storedBefore = storedList();

        f->secrets.failWrites = true;
        QCoro::Task<bool> adding = tunnel().addConfig(server("127.0.0.1:9"));
        // Shown at once, as every change of the list is.
        QCOMPARE(keys(tunnel()), present + QStringList{"127.0.0.1:9"});
        QVERIFY(!f->wait(std::move(adding)));
        QCOMPARE(keys(tunnel()), present);
        QCOMPARE(tunnel().activeIndex(), active);
        f->stored();
        QCOMPARE(storedList(), storedBefore);

        // A store that works again keeps the next addition.
        f->secrets.failWrites = false;
        QVERIFY(f->wait(tunnel().addConfig(server("127.0.0.1:9"))));
        f->stored();
        QCOMPARE(json::parse(storedList().value_or("[]")).size(), size_t(present.size() + 1));
    }

    // ---- account sync ----

    void syncKeepsUserServersAndTheActiveServer()
    {
        f->wait(tunnel().loadConfig());
        tunnel().syncManagedConfigs(servers({"127.0.0.1:1", "127.0.0.1:2"}));
        tunnel().addConfig(server("127.0.0.1:9", "from-link"));
        tunnel().selectConfig(1);
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:9"}));

        // The account drops :1 and sends :3; :2 stays active where it moved.
        tunnel().syncManagedConfigs(servers({"127.0.0.1:3", "127.0.0.1:2"}));
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:2", "127.0.0.1:9", "127.0.0.1:3"}));
        QCOMPARE(tunnel().activeConfig()->server, "127.0.0.1:2");
        QVERIFY(tunnel().isManaged("127.0.0.1:3"));
        QVERIFY(!tunnel().isManaged("127.0.0.1:9"));
        QCOMPARE(f->prefs.getStringList("managed_config_keys").value_or(QStringList()),
                 (QStringList{"127.0.0.1:3", "127.0.0.1:2"}));
        QCOMPARE(json::parse(*storedList()).size(), 3u);

        // The active server is dropped: the first one becomes active.
        tunnel().selectConfig(0);
        tunnel().syncManagedConfigs(servers({"127.0.0.1:3"}));
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:9", "127.0.0.1:3"}));
        QCOMPARE(tunnel().activeIndex(), 0);

        // Everything from the account goes; the user's server survives.
        tunnel().syncManagedConfigs({});
        QCOMPARE(keys(tunnel()), (QStringList{"127.0.0.1:9"}));
    }

    void accountTakesOverAServerAddedFromALink()
    {
        f->wait(tunnel().loadConfig());
        tunnel().addConfig(server("127.0.0.1:5", "from-link"));
        QVERIFY(!tunnel().isManaged("127.0.0.1:5"));
        tunnel().syncManagedConfigs({server("127.0.0.1:5", "from-account")});
        QCOMPARE(tunnel().configs().size(), 1u);
        QCOMPARE(tunnel().configs()[0].psk, "from-account");
        QVERIFY(tunnel().isManaged("127.0.0.1:5"));
    }

    void latenciesFollowTheirServersThroughASync()
    {
        EngineStandin::script("TarvexTestConnection", {{"reply", R"({"latency_ms":40})"}});
        f->wait(tunnel().loadConfig());
        tunnel().syncManagedConfigs(servers({"127.0.0.1:1", "127.0.0.1:2"}));
        QTRY_COMPARE(tunnel().latencies().size(), 2);
        EngineStandin::script("TarvexTestConnection", {{"hang", true}});
        tunnel().syncManagedConfigs(servers({"127.0.0.1:2"}));
        QCOMPARE(tunnel().latencies(), (QMap<int, int>{{0, 40}}));
        EngineStandin::release();
    }

    void resetEmptiesTheListButKeepsTheSettings()
    {
        f->wait(tunnel().loadConfig());
        tunnel().setAutoConnect(true);
        tunnel().syncManagedConfigs(servers({"127.0.0.1:1"}));
        tunnel().resetAccountState();
        QVERIFY(tunnel().configs().empty());
        QCOMPARE(tunnel().activeIndex(), -1);
        QVERIFY(!tunnel().isManaged("127.0.0.1:1"));
        QVERIFY(!storedList());
        QVERIFY(!f->prefs.contains("managed_config_keys"));
        QVERIFY(!f->prefs.contains("active_config_index"));
        QCOMPARE(f->prefs.getBool("auto_connect").value_or(false), true);
    }

    // ---- automatic connect ----

    void autoConnectOncePerRun()
    {
        f->prefs.setBool("auto_connect", true);
        f->prefs.setBool("desktop_vpn", false);
        f->secrets.values["saved_configs"] = listText({server("127.0.0.1:1")});
        f->wait(tunnel().loadConfig());
        f->wait(tunnel().tryAutoConnect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        f->wait(tunnel().disconnect());
        f->wait(tunnel().tryAutoConnect());
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        QCOMPARE(count("TarvexStartTunnel"), 1);
    }

    // The user connects and stops before the account's servers arrive: the
    // automatic connect owed for the run starts nothing afterwards.
    void autoConnectOwedIsEndedByAUserStop()
    {
        f->prefs.setBool("auto_connect", true);
        f->prefs.setBool("desktop_vpn", false);
        f->secrets.values["saved_configs"] = listText({server("127.0.0.1:1")});
        f->wait(tunnel().loadConfig());
        f->wait(tunnel().connect());
        f->wait(tunnel().disconnect());
        f->wait(tunnel().tryAutoConnect());
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        QCOMPARE(count("TarvexStartTunnel"), 1);
    }

    void autoConnectOnlyFromDisconnected()
    {
        f->prefs.setBool("auto_connect", true);
        f->secrets.values["saved_configs"] = listText({server("127.0.0.1:1")});
        f->wait(tunnel().loadConfig());
        EngineStandin::script("TarvexStartDesktopVPN", {{"reply", "refused"}});
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        f->wait(tunnel().tryAutoConnect());
        f->wait(tunnel().tryAutoConnect());
        QCOMPARE(count("TarvexStartDesktopVPN"), 1);
    }

    // ---- latency probes ----

    void probeResults_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("expected");
        QTest::newRow("latency") << R"({"latency_ms":85})" << 85;
        QTest::newRow("latency with an empty error") << R"({"latency_ms":85,"error":""})" << 85;
        QTest::newRow("error") << R"({"latency_ms":85,"error":"timeout"})" << -1;
        QTest::newRow("no reply") << "" << -1;
        QTest::newRow("malformed") << R"({"latency_ms":"fast"})" << -1;
    }
    void probeResults()
    {
        QFETCH(QString, reply);
        QFETCH(int, expected);
        EngineStandin::script("TarvexTestConnection", {{"reply", reply.toStdString()}});
        tunnel().addConfig(server("127.0.0.1:1"));
        f->wait(tunnel().pingAllServers());
        QCOMPARE(tunnel().latencies(), (QMap<int, int>{{0, expected}}));
    }

    void probesReachRealServers()
    {
        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress::LocalHost));
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();
        TunnelConfig obfs = server(QStringLiteral("127.0.0.1:%1").arg(listening.serverPort()), "obfs-key");
        obfs.transport = "obfs";
        tunnel().addConfig(obfs);
        tunnel().addConfig(server(QStringLiteral("127.0.0.1:%1").arg(closedPort)));
        f->wait(tunnel().pingAllServers());
        QVERIFY(tunnel().latencies().value(0) >= 1);
        QCOMPARE(tunnel().latencies().value(1), -1);
        // One after another; the obfs server with a key takes the full test.
        QCOMPARE(count("TarvexTestConnectionFull"), 1);
        QCOMPARE(count("TarvexTestConnection"), 1);
    }

    void slowProbeTimesOut()
    {
        f = std::make_unique<TunnelFixture>(fastTimingsWith([&](TunnelTimings& t) { t.pingLimit = 100ms; }));
        EngineStandin::script("TarvexTestConnection", {{"hang", true}});
        tunnel().addConfig(server("127.0.0.1:1"));
        f->wait(tunnel().pingAllServers());
        QCOMPARE(tunnel().latencies(), (QMap<int, int>{{0, -1}}));
        EngineStandin::release();
    }

    // A returning start probes its saved list once: the sweep asked for a
    // little after the load is left out when a sweep of the list as it is
    // has started since (the account's servers arrived, the user asked).
    // `steps`: what happens right after the load; the counts are the probes
    // of three saved servers, `atLeast` where a replaced sweep's share varies.
    void oneSweepAfterAReturningStart_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("probes");
        QTest::addColumn<bool>("atLeast");
        QTest::newRow("nothing: the delayed sweep") << "" << 3 << false;
        QTest::newRow("the account's servers first") << "sync" << 3 << false;
        QTest::newRow("the user asks first") << "ping" << 3 << false;
        // The sync's sweep has begun on a list that changed after: one more
        // pass over all four, besides at least the first probe of the sync's.
        QTest::newRow("a server added after the sync") << "sync,add" << 5 << true;
        // The account's servers after the delayed sweep get their own.
        QTest::newRow("the account's servers late") << "wait,sync" << 6 << false;
    }
    void oneSweepAfterAReturningStart()
    {
        QFETCH(QString, steps);
        QFETCH(int, probes);
        QFETCH(bool, atLeast);
        constexpr auto delay = 300ms;
        f = std::make_unique<TunnelFixture>(fastTimingsWith([&](TunnelTimings& t) { t.pingDelayAfterLoad = delay; }));
        EngineStandin::script("TarvexTestConnection", {{"reply", R"({"latency_ms":7})"}});
        const QStringList savedKeys{"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3"};
        const std::vector<TunnelConfig> saved = servers(savedKeys);
        f->secrets.values["saved_configs"] = listText(saved);
        f->prefs.setStringList("managed_config_keys", savedKeys);
        QElapsedTimer sinceLoad;
        sinceLoad.start();
        f->wait(tunnel().loadConfig());
        // Each change is made before the task first waits, so all of them
        // come well before the delay, however slow the machine.
        for (const QString& step : steps.split(',', Qt::SkipEmptyParts)) {
            if (step == "sync")
                tunnel().syncManagedConfigs(saved);
            else if (step == "add")
                tunnel().addConfig(server("127.0.0.1:4"));
            else if (step == "ping")
                tunnel().pingAllServers();
            else if (step == "wait")
                QTRY_COMPARE(count("TarvexTestConnection"), 3);
        }
        // Past the delay, with time for a sweep it started to show.
        QTRY_VERIFY(sinceLoad.elapsed() > delay.count() + 300);
        QTRY_COMPARE(tunnel().latencies().size(), tunnel().configCount());
        if (atLeast) {
            QTRY_VERIFY2(count("TarvexTestConnection") >= probes, qPrintable(QString::number(count("TarvexTestConnection"))));
        } else {
            QTRY_COMPARE(count("TarvexTestConnection"), probes);
            QTest::qWait(100);
            QCOMPARE(count("TarvexTestConnection"), probes);
        }
    }

    // Tests that hang hold up neither the rest of the sweep nor each other:
    // each gives -1 at its limit and the next server is probed at once, also
    // when more of them hang than threads are kept for tests.
    void hungProbesDoNotHoldUpTheSweep()
    {
        f = std::make_unique<TunnelFixture>(fastTimingsWith([&](TunnelTimings& t) { t.pingLimit = 400ms; }));
        // The obfs servers with a key take the full test, which hangs.
        EngineStandin::script("TarvexTestConnectionFull", {{"hang", true}});
        EngineStandin::script("TarvexTestConnection", {{"reply", R"({"latency_ms":9})"}});
        for (int i = 1; i <= 6; ++i) {
            TunnelConfig c = server(QStringLiteral("127.0.0.1:%1").arg(i), "key");
            if (i % 2 == 1)
                c.transport = "obfs";
            tunnel().addConfig(c);
        }
        f->wait(tunnel().pingAllServers());
        QCOMPARE(tunnel().latencies(), (QMap<int, int>{{0, -1}, {1, 9}, {2, -1}, {3, 9}, {4, -1}, {5, 9}}));
        // The three full tests are still hung while the sweep is over.
        QTRY_COMPARE(EngineStandin::state()["hung"].get<int>(), 3);
        QCOMPARE(count("TarvexTestConnection"), 3);
        EngineStandin::release();
    }

    void probeResultGoesToTheServerItMeasured()
    {
        tunnel().addConfig(server("127.0.0.1:1"));
        tunnel().addConfig(server("127.0.0.1:2"));
        EngineStandin::script("TarvexTestConnection",
                              {{"delay_ms", 150}, {"queue", {R"({"latency_ms":111})"}}, {"reply", R"({"latency_ms":333})"}});
        auto run = tunnel().pingAllServers();
        QTRY_COMPARE(count("TarvexTestConnection"), 1);
        // While :1 is measured, the list is rebuilt in the other order.
        tunnel().resetAccountState();
        tunnel().addConfig(server("127.0.0.1:2"));
        tunnel().addConfig(server("127.0.0.1:1"));
        QTRY_VERIFY(tunnel().latencies().contains(1));
        QCOMPARE(tunnel().latencies().value(1), 111);
        QVERIFY(!tunnel().latencies().contains(0));
        f->wait(std::move(run));
    }

    // ---- setters ----

    void settersWriteTheirPreferences()
    {
        tunnel().setDisableIPv6(false);
        tunnel().setSystemKillSwitch(true);
        tunnel().setAutoConnect(true);
        tunnel().setDesktopVpnEnabled(false);
        tunnel().setTlsFingerprintOverride("safari");
        f->wait(tunnel().setKillSwitch(true));
        f->wait(tunnel().setDnsUpstream("9.9.9.9:53"));
        QCOMPARE(f->prefs.getBool("disable_ipv6"), false);
        QCOMPARE(f->prefs.getBool("system_kill_switch"), true);
        QCOMPARE(f->prefs.getBool("auto_connect"), true);
        QCOMPARE(f->prefs.getBool("desktop_vpn"), false);
        QCOMPARE(f->prefs.getBool("kill_switch"), true);
        QCOMPARE(f->prefs.getString("dns_upstream").value_or(""), "9.9.9.9:53");
        QCOMPARE(f->prefs.getString("tls_fingerprint_override").value_or(""), "safari");
        tunnel().setTlsFingerprintOverride("");
        QVERIFY(!f->prefs.contains("tls_fingerprint_override"));
        // Not connected: the engine is not told.
        QCOMPARE(count("TarvexSetKillSwitch") + count("TarvexSetDNSUpstream"), 0);
    }

    void killSwitchAndDnsReachAConnectedTunnel()
    {
        tunnel().addConfig(server("127.0.0.1:1"));
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        f->wait(tunnel().setKillSwitch(true));
        f->wait(tunnel().setDnsUpstream("9.9.9.9:53"));
        JCOMPARE(EngineStandin::state()["kill_switch"], true);
        JCOMPARE(EngineStandin::state()["dns_upstream"], "9.9.9.9:53");
    }

    void killSwitchWhileConnectingArrivesWithTheStart()
    {
        // The start must come up, however loaded the machine: a limit well
        // past the engine's delay.
        f = std::make_unique<TunnelFixture>(fastTimingsWith([](TunnelTimings& t) { t.startLimit = 10s; }));
        tunnel().addConfig(server("127.0.0.1:1"));
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 150}});
        auto connecting = tunnel().connect();
        // The change ends once the tunnel is up and took it.
        auto change = tunnel().setKillSwitch(true);
        QCOMPARE(count("TarvexSetKillSwitch"), 0);
        QVERIFY(!f->wait(std::move(change)));
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        f->wait(std::move(connecting));
        const Json sent = calls("TarvexSetKillSwitch");
        QCOMPARE(sent.size(), 1u);
        JCOMPARE(sent[0]["args"][0], 1);
    }

    // The engine refuses a change while connected: the caller gets its
    // text, and the old value stays, shown and stored.
    void refusedChangeKeepsTheOldValue()
    {
        tunnel().addConfig(server("127.0.0.1:1"));
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);

        const auto dnsRefusal = f->wait(tunnel().setDnsUpstream("not-an-upstream"));
        QCOMPARE(dnsRefusal.value_or(""), QStringLiteral("invalid DNS upstream \"not-an-upstream\""));
        QCOMPARE(tunnel().dnsUpstream(), QStringLiteral("1.1.1.1:53"));
        QVERIFY(f->prefs.getString("dns_upstream").value_or("1.1.1.1:53") == "1.1.1.1:53");
        QCOMPARE(tunnel().lastErrorText(), *dnsRefusal);
        JCOMPARE(EngineStandin::state()["dns_upstream"], "1.1.1.1:53");

        EngineStandin::script("TarvexSetKillSwitch", {{"reply", "kill switch unavailable"}});
        const auto killRefusal = f->wait(tunnel().setKillSwitch(true));
        QCOMPARE(killRefusal.value_or(""), QStringLiteral("kill switch unavailable"));
        QVERIFY(!tunnel().killSwitch());
        QCOMPARE(f->prefs.getBool("kill_switch").value_or(false), false);
        EngineStandin::unscript("TarvexSetKillSwitch");

        // Accepted changes are stored.
        QVERIFY(!f->wait(tunnel().setDnsUpstream("9.9.9.9:53")));
        QCOMPARE(f->prefs.getString("dns_upstream").value_or(""), QStringLiteral("9.9.9.9:53"));
        QCOMPARE(tunnel().state(), TunnelState::Connected);
    }

    // A DNS change made while connecting reaches the tunnel once it is up.
    void dnsWhileConnectingReachesTheTunnel()
    {
        tunnel().addConfig(server("127.0.0.1:1"));
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 150}});
        auto connecting = tunnel().connect();
        auto change = tunnel().setDnsUpstream("9.9.9.9:53");
        QCOMPARE(count("TarvexSetDNSUpstream"), 0);
        QVERIFY(!f->wait(std::move(change)));
        QCOMPARE(count("TarvexSetDNSUpstream"), 1);
        f->wait(std::move(connecting));
        JCOMPARE(calls("TarvexStartTunnel")[0]["args"][0]["dns_upstream"], "1.1.1.1:53");
        JCOMPARE(EngineStandin::state()["dns_upstream"], "9.9.9.9:53");
        QCOMPARE(f->prefs.getString("dns_upstream").value_or(""), QStringLiteral("9.9.9.9:53"));
    }

    // A change made while connecting whose tunnel never comes up ends too:
    // the value stands for the next start, and nothing is refused.
    void changeWhileConnectingEndsWhenTheConnectDoesNotSucceed_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("start refused") << "refused";
        QTest::newRow("start times out") << "hang";
    }
    void changeWhileConnectingEndsWhenTheConnectDoesNotSucceed()
    {
        QFETCH(QString, ending);
        tunnel().addConfig(server("127.0.0.1:1"));
        if (ending == "refused")
            EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 100}, {"reply", "listen refused"}});
        else if (ending == "hang")
            EngineStandin::script("TarvexStartTunnel", {{"hang", true}});
        auto connecting = tunnel().connect();
        auto killSwitch = tunnel().setKillSwitch(true);
        auto dns = tunnel().setDnsUpstream("9.9.9.9:53");
        QVERIFY(!f->wait(std::move(killSwitch)));
        QVERIFY(!f->wait(std::move(dns)));
        QVERIFY(tunnel().state() != TunnelState::Connected);
        QVERIFY(tunnel().killSwitch());
        QCOMPARE(f->prefs.getBool("kill_switch"), true);
        QCOMPARE(f->prefs.getString("dns_upstream").value_or(""), QStringLiteral("9.9.9.9:53"));
        QCOMPARE(count("TarvexSetKillSwitch") + count("TarvexSetDNSUpstream"), 0);
        EngineStandin::release();
        f->wait(std::move(connecting));
        QTRY_VERIFY(tunnel().state() == TunnelState::Disconnected || tunnel().state() == TunnelState::Error);
    }

    void autostart_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("install") << true << "";
        QTest::newRow("uninstall") << false << "";
        QTest::newRow("install refused") << true << "access denied";
    }
    void autostart()
    {
        QFETCH(bool, on);
        QFETCH(QString, refusal);
        if (!on)
            f->prefs.setBool("autostart", true);
        // A slow engine, so that "shown at once" is seen before the answer.
        const char* exportName = on ? "TarvexInstallAutostart" : "TarvexUninstallAutostart";
        EngineStandin::script(exportName, {{"delay_ms", 100}});
        if (!refusal.isEmpty())
            EngineStandin::script(exportName, {{"reply", refusal.toStdString()}});
        f->wait(tunnel().loadConfig());
        const bool before = tunnel().autostart();
        auto change = tunnel().setAutostart(on);
        QCOMPARE(tunnel().autostart(), on); // shown at once
        f->wait(std::move(change));
        if (refusal.isEmpty()) {
            QCOMPARE(tunnel().autostart(), on);
            QCOMPARE(f->prefs.getBool("autostart"), on);
            JCOMPARE(EngineStandin::state()["autostart"], on);
        } else {
            QCOMPARE(tunnel().autostart(), before);
            QCOMPARE(tunnel().lastErrorText(), refusal);
            QVERIFY(!f->prefs.contains("autostart"));
        }
    }

    // Quick flips of "start with the system": the changes reach the engine
    // one after another in the order asked for, and the switch, the
    // preference and the system end with the last one asked for.
    void quickAutostartFlipsEndAsTheLastOne_data()
    {
        QTest::addColumn<QList<bool>>("flips");
        QTest::addColumn<QString>("slowExport");
        QTest::addColumn<QString>("refusedExport");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("engineCalls");
        QTest::newRow("on, off; the install slow") << QList<bool>{true, false} << "TarvexInstallAutostart" << ""
                                                   << false << 2;
        QTest::newRow("off, on; the removal slow") << QList<bool>{false, true} << "TarvexUninstallAutostart" << ""
                                                   << true << 2;
        // The middle one is replaced before its turn and never made.
        QTest::newRow("on, off, on") << QList<bool>{true, false, true} << "TarvexInstallAutostart" << "" << true << 2;
        // The last one refused: what the system has (the first change) shows.
        QTest::newRow("on, off refused") << QList<bool>{true, false} << "TarvexInstallAutostart"
                                         << "TarvexUninstallAutostart" << true << 2;
    }
    void quickAutostartFlipsEndAsTheLastOne()
    {
        QFETCH(QList<bool>, flips);
        QFETCH(QString, slowExport);
        QFETCH(QString, refusedExport);
        QFETCH(bool, expected);
        QFETCH(int, engineCalls);
        f->wait(tunnel().loadConfig());
        if (!flips.first())
            f->wait(tunnel().setAutostart(true));
        EngineStandin::calls(nullptr, true);
        EngineStandin::script(slowExport.toStdString().c_str(), {{"delay_ms", 150}});
        if (!refusedExport.isEmpty())
            EngineStandin::script(refusedExport.toStdString().c_str(), {{"reply", "access denied"}});

        std::vector<QCoro::Task<std::optional<QString>>> changes;
        for (bool on : flips) {
            changes.push_back(tunnel().setAutostart(on));
            QCOMPARE(tunnel().autostart(), on); // shown at once
        }
        std::vector<std::optional<QString>> answers;
        for (auto& change : changes)
            answers.push_back(f->wait(std::move(change)));

        QCOMPARE(tunnel().autostart(), expected);
        QCOMPARE(f->prefs.getBool("autostart"), expected);
        JCOMPARE(EngineStandin::state()["autostart"], expected);
        // Only the last change can be refused to its maker.
        for (std::size_t i = 0; i + 1 < answers.size(); ++i)
            QVERIFY(!answers[i]);
        QCOMPARE(answers.back().value_or(""), refusedExport.isEmpty() ? QString() : QStringLiteral("access denied"));
        // One engine call at a time, in the order of the flips.
        Json made = Json::array();
        for (const Json& call : EngineStandin::calls(nullptr)) {
            const std::string name = call["export"].get<std::string>();
            if (name == "TarvexInstallAutostart" || name == "TarvexUninstallAutostart")
                made.push_back(call);
        }
        QCOMPARE(int(made.size()), engineCalls);
        for (std::size_t i = 1; i < made.size(); ++i)
            QVERIFY(seqOf(made[i]) > doneOf(made[i - 1]));
        QCOMPARE(made.front()["export"].get<std::string>() == "TarvexInstallAutostart", flips.first());
        QCOMPARE(made.back()["export"].get<std::string>() == "TarvexInstallAutostart", flips.last());
    }

    void labels()
    {
        tunnel().addConfig(server("127.0.0.1:1"));
        QCOMPARE(TunnelProvider::configLabel(server("vpn.example:443")), "vpn.example");
        QCOMPARE(tunnel().activeLabel(), "127.0.0.1");
    }
};

QTEST_GUILESS_MAIN(TunnelServersTest)
#include "TunnelServersTest.moc"
