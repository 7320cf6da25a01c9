// The routing policy and the split-tunnel rules against the stand-in engine.

#include "FakePolicyAccount.h"

#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"
#include "platform/PreferenceStore.h"
#include "routing/PolicyProvider.h"
#include "routing/SplitTunnelProvider.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;
using namespace std::chrono_literals;
using tarvex::test::EngineStandin;
using tarvex::test::FakePolicyAccount;

namespace {

TarvexFFI::Location programFolderOnly()
{
    return {QCoreApplication::applicationDirPath(), TarvexFFI::platformFileName(), QString()};
}

QStringList codesOf(const PolicyStatus& s)
{
    QStringList out;
    for (const PolicyCategory& c : s.categories)
        out << c.code;
    return out;
}

} // namespace

class PolicyEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Set for each test because missingEngineLeavesTheStatus points the location at an empty
        // folder.
        TarvexFFI::setLocation(programFolderOnly());
        EngineStandin::reset();
    }
    void cleanup()
    {
        // Qt Test runs cleanup after a failed test too, so a changed location or a scripted reply
        // does not reach the next one.
        TarvexFFI::setLocation(programFolderOnly());
        EngineStandin::reset();
    }

    void statusIsPolled()
    {
        PreferenceStore prefs;
        PolicyProvider policy(prefs, 20ms);
        policy.startPolling();
        // startPolling must not ask the engine within the call itself; the first request comes
        // once the event loop runs, which QTRY_COMPARE below sees to.
        QVERIFY(EngineStandin::calls("TarvexGetPolicyStatus").empty());
        QTRY_COMPARE(codesOf(policy.status()), QStringList({"ads", "local", "streaming"}));
        QVERIFY(!policy.status().active);
        QCOMPARE(policy.status().reason, "tunnel_not_running");
        QCOMPARE(policy.status().categories[0].defaultAction, "block");
        QVERIFY(policy.status().categories[0].serverEnabled);
        QVERIFY(!policy.status().categories[0].userOverride.has_value());
        // One request could be the first alone; three show that the timer repeats.
        QTRY_VERIFY(EngineStandin::calls("TarvexGetPolicyStatus").size() >= 3);

        policy.dispose();
        // Three periods of 20 ms let a request already under way finish before the count is taken.
        // The same wait again must then add nothing.
        QTest::qWait(60);
        const size_t afterDispose = EngineStandin::calls("TarvexGetPolicyStatus").size();
        QTest::qWait(60);
        QCOMPARE(EngineStandin::calls("TarvexGetPolicyStatus").size(), afterDispose);
    }

    void categorySwitchReachesTheEngine()
    {
        PreferenceStore prefs;
        PolicyProvider policy(prefs);
        QSignalSpy spy(&policy, &PolicyProvider::changed);
        // No value means success; otherwise the result is the error text.
        QCOMPARE(QCoro::waitFor(policy.setCategoryEnabled("local", true)), std::nullopt);
        QCOMPARE(json::writeQ(EngineStandin::state()["policy"]["categories"]["local"]), "true");
        // Refreshed: the switch now shows the engine's state.
        QCOMPARE(spy.count(), 2);
        // Index 1 is "local", as the engine lists ads, local, streaming.
        QCOMPARE(policy.status().categories[1].userOverride, std::optional<bool>(true));
    }

    void rejectedSwitchGivesTheEnginesText()
    {
        PreferenceStore prefs;
        PolicyProvider policy(prefs);
        // Loads a real status first, so that the comparison below is not between two empty ones.
        // It is also the one status request counted at the end: a rejected switch does not ask
        // again.
        QCoro::waitFor(policy.refresh());
        const PolicyStatus before = policy.status();
        QSignalSpy spy(&policy, &PolicyProvider::changed);
        QCOMPARE(QCoro::waitFor(policy.setCategoryEnabled("gaming", false)), "unknown category: gaming");
        QCOMPARE(spy.count(), 0);
        QCOMPARE(policy.status(), before);
        QCOMPARE(EngineStandin::calls("TarvexGetPolicyStatus").size(), size_t(1));
    }

    void statusReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << "policy engine warming up" << "parse_error";
        QTest::newRow("empty") << "" << "parse_error";
        QTest::newRow("wrong type") << R"({"active":1})" << "parse_error";
        // The fraction tests the conversion: 3.9 must be read as revision 3.
        QTest::newRow("active") << R"({"active":true,"reason":"","bundle_rev":3.9,"categories":[]})" << "";
    }
    void statusReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QString, reason);
        PreferenceStore prefs;
        PolicyProvider policy(prefs);
        QCoro::waitFor(policy.refresh());
        // The three categories loaded here make the later count of 0 meaningful: a reply that
        // cannot be parsed must clear the old list, not keep it.
        QCOMPARE(policy.status().categories.size(), 3);

        EngineStandin::script("TarvexGetPolicyStatus", {{"reply", reply.toStdString()}});
        QSignalSpy spy(&policy, &PolicyProvider::changed);
        QCoro::waitFor(policy.refresh());
        // A refresh that gets a reply, even a bad one, signals twice; without an engine it signals
        // once, as missingEngineLeavesTheStatus expects.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(policy.status().reason, reason);
        QCOMPARE(policy.status().categories.size(), 0);
        // The expected values follow from the row's reason. An empty reason marks the good reply,
        // so active is true and the revision 3; "parse_error" gives false and 0.
        QCOMPARE(policy.status().active, reason.isEmpty());
        QCOMPARE(policy.status().bundleRev, reason.isEmpty() ? 3 : 0);
    }

    void missingEngineLeavesTheStatus()
    {
        PreferenceStore prefs;
        PolicyProvider policy(prefs);
        QCoro::waitFor(policy.refresh());
        const PolicyStatus before = policy.status();

        QTemporaryDir empty;
        TarvexFFI::setLocation({empty.path(), TarvexFFI::platformFileName(), QString()});
        QSignalSpy spy(&policy, &PolicyProvider::changed);
        QCoro::waitFor(policy.refresh());
        QCOMPARE(spy.count(), 1);
        // Unlike a reply that cannot be parsed, an engine that cannot be loaded leaves the last
        // status as it was.
        QCOMPARE(policy.status(), before);
        const auto error = QCoro::waitFor(policy.setCategoryEnabled("ads", false));
        QVERIFY(error.has_value() && !error->isEmpty());
    }

    void savedOverlayReachesTheEngine()
    {
        PreferenceStore prefs;
        FakePolicyAccount account;
        account.pushToEngine = true;
        // Set directly and not through signIn, so no change is signalled; the session is already
        // there when the policy starts to follow the account.
        account.session = true;
        account.setOverlay({"keep.com=block"});
        PolicyProvider policy(prefs);
        policy.followAccount(&account);
        QCOMPARE(QCoro::waitFor(policy.addPersonalRule("Example.com")), std::nullopt);
        // The overlay is saved whole, so the rule already stored must still be there, first and
        // with its own action. The new one follows in lower case with the action bypass.
        QCOMPARE(json::writeQ(EngineStandin::state()["policy"]["overlay"]),
                 R"([{"type":"domain_suffix","value":"keep.com","action":"block"},)"
                 R"({"type":"domain_suffix","value":"example.com","action":"bypass"}])");
        QCoro::waitFor(policy.refresh());
        QCOMPARE(policy.status().reason, "tunnel_not_running");
    }

    void splitRulesReachTheEngineConfiguration()
    {
        PreferenceStore prefs;
        // The preferences are filled before loadRules, which reads the split rules from them.
        prefs.setString(SplitTunnelProvider::kModeKey, "include");
        prefs.setStringList(SplitTunnelProvider::kAppsKey, {"browser.exe"});
        prefs.setStringList(SplitTunnelProvider::kExcludedIpsKey, {"10.0.0.0/8"});
        prefs.setStringList(SplitTunnelProvider::kExcludedDomainsKey, {"typed.example"});
        SplitTunnelProvider split(prefs);
        QVERIFY(split.loadRules());
        PolicyProvider policy(prefs);
        // Attached before the personal rule is added, since that rule's domain has to end up among
        // the split rules. No account is followed here, so this works without one.
        policy.attachSplitTunnel(&split);
        policy.loadPersonal();
        QCoro::waitFor(policy.addPersonalRule("bypass.example"));

        TunnelConfig config;
        config.server = "127.0.0.1:443";
        config.listen = "127.0.0.1:0";
        QCOMPARE(QCoro::waitFor(TarvexBridge::startTunnel(split.rules().applyTo(config))), std::nullopt);
        const Json calls = EngineStandin::calls("TarvexStartTunnel");
        QCOMPARE(calls.size(), size_t(1));
        // The configuration is the first argument of the one recorded call.
        const Json& sent = calls[0]["args"][0];
        QCOMPARE(json::writeQ(sent["split_tunnel_mode"]), R"("include")");
        QCOMPARE(json::writeQ(sent["split_tunnel_cidrs"]), R"(["10.0.0.0/8"])");
        // The domain typed for the split tunnel comes first and the one from the personal rule
        // after it, in a single list.
        QCOMPARE(json::writeQ(sent["split_tunnel_domains"]), R"(["typed.example","bypass.example"])");
        // Searches the whole configuration, so the app's name may not turn up under another key
        // either.
        QCOMPARE(json::writeQ(sent).contains("browser.exe"), false);
        QCoro::waitFor(TarvexBridge::stopTunnel());
    }
};

QTEST_GUILESS_MAIN(PolicyEngineTest)
#include "PolicyEngineTest.moc"
#include "moc_FakePolicyAccount.cpp"
