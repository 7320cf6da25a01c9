// The account configuration cache against the stand-in backend: entity tags
// and 304, the location query, its own secret store read and written on
// workers, the policy overlay handed to the engine, and refreshes that a
// newer one or a sign-out superseded.

#include "fixtures/AccountFixture.h"
#include "fakes/EngineStandin.h"

#include "account/AccountConfigCache.h"
#include "account/AccountConfigStore.h"

#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>

#include <thread>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const QString kCacheKey = QString::fromLatin1(AccountConfigCache::kCacheKey);
const QString kEtagKey = QString::fromLatin1(AccountConfigCache::kEtagKey);
const QString kStoreKey = QString::fromLatin1(AccountConfigStore::kKey);

QStringList nodeIds(const std::optional<Json>& config)
{
    QStringList ids;
    if (config)
        for (const Json& n : (*config)["nodes"])
            ids.push_back(json::q(n["id"].get<std::string>()));
    return ids;
}

QString text(const std::optional<Json>& config)
{
    return config ? json::writeQ(*config) : QStringLiteral("none");
}

} // namespace

class AccountConfigCacheTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        f = std::make_unique<AccountFixture>();
        QVERIFY(f->server.ready());
        QVERIFY(f->signIn());
        QVERIFY(f->account->config());
        QVERIFY(f->account->configEtag());
        QVERIFY(f->account->configLoaded());
        f->server.backend.clearRequests();
    }
    void cleanup() { f.reset(); }

    void unchangedTagIsAnswered304()
    {
        const QString before = text(f->account->config());
        const QString tag = *f->account->configEtag();
        f->refresh();
        const auto requests = f->configRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("If-None-Match"), tag.toUtf8());
        QCOMPARE(requests[0].status, 304);
        QCOMPARE(text(f->account->config()), before);
        QCOMPARE(f->account->configEtag(), std::optional(tag));
        QVERIFY(f->account->configLoaded());
    }

    void replyWithoutTagKeepsTheStoredOne()
    {
        const QString tag = *f->account->configEtag();
        // The first load stores its tag on a worker, after its configuration:
        // the reply below must find it stored, however late the worker runs.
        QTRY_COMPARE(f->prefs.getString(kEtagKey), std::optional(tag));
        f->server.backend.setFault(QStringLiteral("/v1/me/config"), standin::Fault::noEtag().once());
        QVERIFY(f->pushChange());
        f->refresh();
        QCOMPARE(f->configRequests().value(0).status, 200);
        QCOMPARE(f->account->configEtag(), std::nullopt);
        QCOMPARE(f->prefs.getString(kEtagKey), std::optional(tag));
        QCOMPARE((*f->account->config())["version"].get<int>(), 2);
    }

    void locationChoiceGoesIntoTheQuery()
    {
        LocationSelection only;
        only.country = QStringLiteral("DE");
        f->account->setLocationSelection(only);
        QTRY_COMPARE(f->configRequests().size(), 1);
        QTRY_COMPARE(f->configRequests()[0].status, 200);
        const auto request = f->configRequests()[0];
        QCOMPARE(request.query, QByteArray("country=DE"));
        QVERIFY(request.header("If-None-Match").isEmpty());
        QTRY_COMPARE(nodeIds(f->account->config()), QStringList({"de-fra-1", "de-fra-2"}));

        f->account->setLocationSelection(LocationSelection{});
        QTRY_COMPARE(f->configRequests().size(), 2);
        QCOMPARE(f->configRequests()[1].query, QByteArray());
        QVERIFY(f->configRequests()[1].header("If-None-Match").isEmpty());
    }

    void overlayReachesTheEngine()
    {
        const Json overlay = json::parse(R"([{"type":"domain_suffix","value":"a.example","action":"bypass"},
                                              {"type":"domain","value":"b.example","action":"proxy"},
                                              {"type":"cidr","value":"10.0.0.0/8","action":"bypass"}])");
        EngineStandin::calls("TarvexSetUserPolicyOverlay", true);
        QVERIFY(f->pushChange(Json{{"policy_disabled", true}, {"policy_overlay", overlay}}));
        f->refresh();
        const Json calls = EngineStandin::calls("TarvexSetUserPolicyOverlay");
        QCOMPARE(calls.size(), std::size_t(1));
        const Json policy = EngineStandin::state()["policy"];
        QCOMPARE(json::writeQ(policy["overlay_disabled"]), QStringLiteral("true"));
        QCOMPARE(json::writeQ(policy["overlay"]), json::writeQ(overlay));
    }

    void cacheLivesInItsOwnStore()
    {
        QTRY_COMPARE(f->configStore.stored(kStoreKey).value_or(QString()), text(f->account->config()));
        const QString stored = *f->configStore.stored(kStoreKey);
        QVERIFY(stored.contains(QLatin1String("demo-psk-not-secret-0001")));
        QVERIFY(!f->secrets.stored(kCacheKey));
        QVERIFY(!f->prefs.contains(kCacheKey));
        QTRY_COMPARE(f->prefs.getString(kEtagKey), f->account->configEtag());

        // A restart reads it back; the tag goes with it.
        const std::optional<QString> tag = f->account->configEtag();
        f->restart();
        QCOMPARE(text(f->account->config()), stored);
        QCOMPARE(f->account->configEtag(), tag);
    }

    // Older clients kept the configuration in the secret store, and before
    // that in the preference store: it moves once.
    void olderCopyMovesOnce_data()
    {
        QTest::addColumn<bool>("inSecrets");
        QTest::newRow("secret store") << true;
        QTest::newRow("preference store") << false;
    }
    void olderCopyMovesOnce()
    {
        QFETCH(bool, inSecrets);
        f->restart();
        const QString stored = *f->configStore.stored(kStoreKey);
        const auto putOlderCopy = [&] {
            f->configStore.values.clear();
            if (inSecrets)
                f->secrets.values[kCacheKey] = stored;
            else
                f->prefs.setString(kCacheKey, stored);
        };
        const auto olderCopyKept = [&] {
            return inSecrets ? f->secrets.stored(kCacheKey).has_value() : f->prefs.contains(kCacheKey);
        };
        putOlderCopy();
        f->restart();
        QCOMPARE(text(f->account->config()), stored);
        QCOMPARE(f->configStore.stored(kStoreKey), std::optional(stored));
        QVERIFY(!olderCopyKept());

        // The store refuses: the older copy is still read, and stays for the next start.
        putOlderCopy();
        f->configStore.failWrites = true;
        f->restart();
        QCOMPARE(text(f->account->config()), stored);
        QVERIFY(olderCopyKept());
    }

    // The secret store refuses the new configuration: its tag is not kept
    // either, so the next start asks in full instead of getting a 304 for a
    // configuration it does not hold.
    void tagIsStoredOnlyWithItsConfiguration()
    {
        QTRY_VERIFY(f->prefs.contains(kEtagKey));
        f->restart();
        QVERIFY(f->pushChange());
        f->configStore.failingKeys.insert(kStoreKey);
        f->refresh();
        QCOMPARE((*f->account->config())["version"].get<int>(), 2);
        QTRY_VERIFY(!f->prefs.contains(kEtagKey));

        f->configStore.failingKeys.clear();
        f->restart();
        QCOMPARE((*f->account->config())["version"].get<int>(), 1);
        f->server.backend.clearRequests();
        f->refresh();
        QCOMPARE(f->configRequests().value(0).status, 200);
        QCOMPARE((*f->account->config())["version"].get<int>(), 2);
        QTRY_COMPARE(f->prefs.getString(kEtagKey), f->account->configEtag());
    }

    void tagWithoutCacheIsNotSent()
    {
        // The store lost the configuration; its tag alone would earn a 304.
        f->restart();
        f->configStore.values.clear();
        f->restart();
        QCOMPARE(f->account->config(), std::nullopt);
        QCOMPARE(f->account->configEtag(), std::nullopt);
        f->refresh();
        QVERIFY(f->configRequests().value(0).header("If-None-Match").isEmpty());
        QVERIFY(f->account->config());
    }

    // The stored configuration is read on a worker: a store that takes its
    // time holds up neither the start nor the order of things. A refresh
    // asked for meanwhile waits for it, then asks with the stored tag.
    void slowStoreHoldsUpNothing()
    {
        f->restart();
        const std::optional<QString> tag = f->account->configEtag();
        QVERIFY(tag);
        QSemaphore held;
        f->configStore.beforeCall = [&held](const QString&) { held.acquire(); };
        f->restart(false); // would never return if the start read the store itself
        QVERIFY(f->account->readingStoredConfig());
        QCOMPARE(f->account->config(), std::nullopt);
        QSignalSpy changed(f->account.get(), &AccountProvider::changed);
        f->server.backend.clearRequests();
        auto refreshing = f->account->refreshConfig();
        QTest::qWait(100);
        QCOMPARE(f->configRequests().size(), 0);

        held.release(1000);
        QTRY_VERIFY(!f->account->readingStoredConfig());
        QVERIFY(f->account->config());
        QVERIFY(changed.count() >= 1);
        QVERIFY(run(std::move(refreshing)).ok());
        const auto requests = f->configRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("If-None-Match"), tag->toUtf8());
        QCOMPARE(requests[0].status, 304);
        f->restart();
        f->configStore.beforeCall = nullptr;
    }

    // A quit while a new configuration is still being written: the store
    // finishes it, and its tag is stored with it for the next start.
    void quitDuringAWriteKeepsConfigurationAndTag()
    {
        f->restart();
        QVERIFY(f->pushChange());
        QSemaphore held;
        f->configStore.beforeCall = [&held](const QString&) { held.acquire(); };
        f->refresh();
        const std::optional<QString> tag = f->account->configEtag();
        QVERIFY(tag);
        std::thread releasing([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            held.release(1000);
        });
        f->restart();
        releasing.join();
        f->configStore.beforeCall = nullptr;
        QCOMPARE((*f->account->config())["version"].get<int>(), 2);
        QCOMPARE(f->account->configEtag(), tag);
    }

    // A sign-out while the stored configuration is still being read: what
    // arrives late is not taken, and the store ends empty.
    void signOutDuringTheReadDropsIt()
    {
        f->restart();
        QSemaphore held;
        f->configStore.beforeCall = [&held](const QString&) { held.acquire(); };
        f->restart(false);
        f->account->logout();
        held.release(1000);
        QTRY_VERIFY(!f->account->readingStoredConfig());
        QCOMPARE(f->account->config(), std::nullopt);
        QCOMPARE(f->account->configEtag(), std::nullopt);
        QTRY_VERIFY(!f->configStore.stored(kStoreKey));
        f->restart();
        f->configStore.beforeCall = nullptr;
        QCOMPARE(f->account->config(), std::nullopt);
    }

    void signOutDuringARefreshLeavesNoCache()
    {
        f->server.backend.setFault(QStringLiteral("/v1/me/config"), standin::Fault::delay(300).once());
        QVERIFY(f->pushChange());
        auto late = f->account->refreshConfig();
        QTRY_COMPARE(f->configRequests().size(), 1);
        f->account->logout();
        QCOMPARE(f->account->config(), std::nullopt);
        const auto out = run(std::move(late));
        QVERIFY(out.ok());
        QCOMPARE(f->account->config(), std::nullopt);
        QCOMPARE(f->account->configEtag(), std::nullopt);
        QVERIFY(!f->account->configLoaded());
        QTRY_VERIFY(!f->configStore.stored(kStoreKey));
        QVERIFY(!f->prefs.contains(kEtagKey));
    }

    void olderLocationsReplyIsDropped()
    {
        // The automatic choice is slow to answer; the newer choice answers first.
        f->server.backend.setFault(QStringLiteral("/v1/me/config"), standin::Fault::delay(400).once());
        QVERIFY(f->pushChange());
        auto slow = f->account->refreshConfig();
        QTRY_COMPARE(f->configRequests().size(), 1);
        LocationSelection nl;
        nl.country = QStringLiteral("NL");
        f->account->setLocationSelection(nl);
        QTRY_COMPARE(nodeIds(f->account->config()), QStringList({"nl-ams-1"}));
        QVERIFY(run(std::move(slow)).ok());
        QCOMPARE(f->configRequests()[0].status, 200);
        QCOMPARE(nodeIds(f->account->config()), QStringList({"nl-ams-1"}));
        QTRY_VERIFY(f->configStore.stored(kStoreKey).value_or(QString()).contains(QLatin1String("nl-ams-1")));
        f->restart();
        QCOMPARE(nodeIds(f->account->config()), QStringList({"nl-ams-1"}));
    }

    void failuresEndQuietly_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        QTest::newRow("not JSON") << 0;
    }
    void failuresEndQuietly()
    {
        QFETCH(int, status);
        const QString before = text(f->account->config());
        f->server.backend.setFault(QStringLiteral("/v1/me/config"),
                                    status ? standin::Fault::reply(status, R"({"error":"boom"})")
                                           : standin::Fault::nonJson());
        f->restart();
        QVERIFY(!f->account->configLoaded());
        f->refresh();
        QVERIFY(f->account->configLoaded());
        QCOMPARE(text(f->account->config()), before);
        QVERIFY(f->account->hasSession());
    }

    // A reply nested 100,000 deep (the overlay, which is written back for
    // the cache and handed to the engine) is a malformed reply: the refresh
    // ends quietly and the next one works. It runs in a child process of
    // this test, so that a stack overflow fails it instead of ending the run.
    void deeplyNestedReplyIsMalformed()
    {
        if (qEnvironmentVariableIsEmpty("TARVEX_TEST_CHILD")) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TARVEX_TEST_CHILD"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("deeplyNestedReplyIsMalformed")});
            QVERIFY(child.waitForFinished(100'000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        const QString before = text(f->account->config());
        const std::optional<QString> tag = f->account->configEtag();
        const int depth = 100'000;
        const QByteArray body = R"({"tunnel":{"user_id":"u","psk":"p"},"nodes":[],"policy_overlay":)"
            + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
        f->server.backend.setFault(QStringLiteral("/v1/me/config"), standin::Fault::reply(200, body).once());
        QVERIFY(f->pushChange());
        f->refresh();
        QCOMPARE(f->configRequests().last().status, 200);
        QVERIFY(f->account->configLoaded());
        QCOMPARE(text(f->account->config()), before);
        QVERIFY(f->account->hasSession());
        f->refresh();
        QCOMPARE(f->configRequests().size(), 2);
        QVERIFY(f->account->configEtag() && f->account->configEtag() != tag);
    }

private:
    std::unique_ptr<AccountFixture> f;
};

QTEST_GUILESS_MAIN(AccountConfigCacheTest)
#include "AccountConfigCacheTest.moc"
