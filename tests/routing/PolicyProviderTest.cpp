/*
 * Checks PolicyProvider's personal domain rules against a preference store, a real
 * SplitTunnelProvider and a fake account. While signed out the rules live in a local preference.
 * At sign-in the account's rules are read, local rules the account lacks are merged in and saved
 * there, and sign-out goes back to the local copy. Bypass domains are mirrored into the split
 * tunnel's excluded domains along the way. A test builds a Fixture, calls create() unless it needs
 * another order, drives the account or the policy, then compares the rules, the mirror, the stored
 * preference and the overlays the account was asked to save.
 */
#include "FakePolicyAccount.h"
#include "fakes/TaskRunner.h"

#include "platform/PreferenceStore.h"
#include "routing/PolicyProvider.h"
#include "routing/SplitTunnelProvider.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarvex;
using tarvex::test::FakePolicyAccount;

namespace {

const QString kLocal = PolicyProvider::kLocalRulesKey;

// Rules as "domain" (bypass) or "domain=action" texts.
QStringList textsOf(const QList<PersonalRule>& rules)
{
    QStringList out;
    // Bypass is left out of the text, so "a.com" means bypass and "a.com=block" names its action.
    // A rule with an empty domain still shows, as "=block".
    for (const PersonalRule& r : rules)
        out << (r.action == "bypass" ? r.domain : r.domain + "=" + r.action);
    return out;
}

// The inverse of textsOf: "a.com=block" splits into domain and action, while "a.com" has no second
// part and takes the fallback, bypass.
QList<PersonalRule> rulesOf(const QStringList& texts)
{
    QList<PersonalRule> out;
    for (const QString& t : texts) {
        const QStringList p = t.split('=');
        out.push_back(PersonalRule{p[0], p.value(1, "bypass")});
    }
    return out;
}

// Writes the preference directly, one JSON object text per list entry, so that the rules are there
// before a policy exists to read them.
void storeLocal(PreferenceStore& prefs, const QStringList& texts)
{
    QStringList stored;
    for (const PersonalRule& r : rulesOf(texts))
        stored << json::writeQ(r.toLocalJson());
    prefs.setStringList(kLocal, stored);
}

// An absent preference gives nullopt and an empty list gives an empty list. The tests need the
// difference, since a successful merge removes the key while other paths leave an empty list
// behind.
std::optional<QStringList> storedLocal(const PreferenceStore& prefs)
{
    auto stored = prefs.getStringList(kLocal);
    if (!stored)
        return std::nullopt;
    QList<PersonalRule> rules;
    for (const QString& t : *stored)
        rules.push_back(PersonalRule::fromLocalJson(json::parseObject(t)));
    return textsOf(rules);
}

// The objects as the root creates them: split-tunnel rules loaded at start,
// then the policy on first demand, following the account.
struct Fixture {
    // The order of the members matters: split is built on prefs, and destruction runs backwards,
    // so the policy goes before the account and the split tunnel it was attached to.
    PreferenceStore prefs;
    SplitTunnelProvider split{prefs};
    FakePolicyAccount account;
    std::unique_ptr<PolicyProvider> policy;

    // Stops short of making the policy, so a test can still change the preferences, the account or
    // the split tunnel before create().
    Fixture(const QStringList& local, const QStringList& accountRules, bool signedIn = false)
    {
        storeLocal(prefs, local);
        account.setOverlay(accountRules);
        account.session = signedIn;
        split.loadRules();
    }
    PolicyProvider& create()
    {
        policy = std::make_unique<PolicyProvider>(prefs);
        policy->attachSplitTunnel(&split);
        // The returned task is not waited for. Tests compare the rules straight after create(), so
        // these reads have to finish without the event loop unless the fake holds its fetch.
        policy->loadPersonal();
        policy->followAccount(&account);
        return *policy;
    }
    // Needs a policy, so it may be called only after create() or after the test has set one
    // itself.
    QStringList rules() const { return textsOf(policy->personalRules()); }
    QStringList excluded() const { return split.rules().excludedDomains; }
    std::optional<QStringList> lastSaved() const
    {
        // Nullopt means the account was never asked to save, which differs from a save of an empty
        // overlay.
        if (account.savedOverlays.empty())
            return std::nullopt;
        return textsOf(PersonalRule::fromOverlay(account.savedOverlays.back()));
    }
};

} // namespace

class PolicyProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addPersonalRule_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("trimmed and lower-cased") << QStringList{"a.com"} << "  Example.COM " << ""
                                                 << QStringList{"a.com", "example.com"};
        // The input is trimmed and lower-cased before the comparison, so " EXAMPLE.com" meets the
        // stored "example.com".
        QTest::newRow("duplicate") << QStringList{"example.com"} << " EXAMPLE.com" << "duplicate"
                                   << QStringList{"example.com"};
        // Only the domain counts for a duplicate. The block rule is neither replaced nor joined by
        // a bypass rule.
        QTest::newRow("duplicate of another action") << QStringList{"example.com=block"} << "example.com"
                                                     << "duplicate" << QStringList{"example.com=block"};
        QTest::newRow("spaces only") << QStringList{} << "   " << "domain_required" << QStringList{};
        QTest::newRow("empty") << QStringList{"a.com"} << "" << "domain_required" << QStringList{"a.com"};
    }
    void addPersonalRule()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, input);
        QFETCH(QString, result);
        QFETCH(QStringList, after);
        Fixture f(existing, {});
        PolicyProvider& policy = f.create();
        QCOMPARE(f.rules(), existing);

        // Set up after create(), so that notices from loading are not counted.
        QSignalSpy spy(&policy, &PolicyProvider::changed);
        std::optional<QStringList> storedAtNotify;
        QStringList excludedAtNotify;
        // Both lambdas copy the state at the moment of the signal, because after the call the
        // order of notifying and writing can no longer be seen.
        connect(&policy, &PolicyProvider::changed, this, [&] { storedAtNotify = storedLocal(f.prefs); });
        connect(&f.split, &SplitTunnelProvider::changed, this, [&] { excludedAtNotify = f.excluded(); });

        // No code means the rule was added; that is turned into an empty string to fit the result
        // column.
        const auto code = QCoro::waitFor(policy.addPersonalRule(input));
        QCOMPARE(code.value_or(QString()), result);
        QCOMPARE(f.rules(), after);
        QCOMPARE(storedLocal(f.prefs), std::optional(after));
        // Holds for refused input too: with only "example.com=block" stored, both lists are empty.
        QCOMPARE(f.excluded(), policy.bypassDomains());
        QCOMPARE(spy.count(), result.isEmpty() ? 1 : 0);
        if (result.isEmpty()) {
            // Listeners hear of it before the rules are written; the domain
            // is mirrored by then too.
            QCOMPARE(storedAtNotify, std::optional(existing));
            QCOMPARE(excludedAtNotify, after);
        }
    }

    void removeTakesExactMatchesOnly()
    {
        // Stored rules may hold one domain under two actions, though addPersonalRule refuses to
        // create such a pair.
        Fixture f({"a.com", "a.com=block", "b.com"}, {});
        PolicyProvider& policy = f.create();
        QCOMPARE(policy.bypassDomains(), QStringList({"a.com", "b.com"}));
        QCOMPARE(f.excluded(), QStringList({"a.com", "b.com"}));

        // Unlike adding, removing neither changes case nor trims: "A.com" and " b.com" match
        // nothing and leave the list as it was.
        QCoro::waitFor(policy.removePersonalRule("A.com"));
        QCOMPARE(f.rules(), QStringList({"a.com", "a.com=block", "b.com"}));
        QCoro::waitFor(policy.removePersonalRule(" b.com"));
        QCOMPARE(f.rules(), QStringList({"a.com", "a.com=block", "b.com"}));

        // The action plays no part in the match, so both a.com rules go in one call.
        QCoro::waitFor(policy.removePersonalRule("a.com"));
        QCOMPARE(f.rules(), QStringList({"b.com"}));
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"b.com"}));
        QCOMPARE(f.excluded(), QStringList({"b.com"}));
    }

    void otherActionsAreKeptButNotMirrored()
    {
        Fixture f({"ads.com=block", "a.com"}, {});
        PolicyProvider& policy = f.create();
        QCOMPARE(policy.bypassDomains(), QStringList({"a.com"}));
        QCOMPARE(f.excluded(), QStringList({"a.com"}));
        QCoro::waitFor(policy.addPersonalRule("c.com"));
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"ads.com=block", "a.com", "c.com"}));
    }

    void unreadableLocalEntriesAreSkipped()
    {
        Fixture f({}, {});
        // The first three entries are dropped: bad JSON, an array and a domain that is a number. A
        // missing action reads as bypass, and a missing domain reads as empty without losing the
        // entry, hence "=block" at the end.
        f.prefs.setStringList(kLocal, {"not json", "[1]", R"({"domain":5})", R"({"domain":"a.com"})",
                                       R"({"action":"block","domain":"b.com"})", R"({"action":"block"})"});
        f.create();
        QCOMPARE(f.rules(), QStringList({"a.com", "b.com=block", "=block"}));
    }

    void excludedDomainsBecomeRules()
    {
        Fixture f({"a.com"}, {});
        // Puts legacy.com into the split tunnel with no rule behind it. Attaching must adopt it,
        // but must not add a.com a second time.
        f.split.syncExcludedDomains({"a.com", "legacy.com"});
        f.policy = std::make_unique<PolicyProvider>(f.prefs);
        // The rules are loaded before the split tunnel is attached, the reverse of create(), so
        // the spy sees only what attaching does.
        QCoro::waitFor(f.policy->loadPersonal());
        QSignalSpy spy(f.policy.get(), &PolicyProvider::changed);
        f.policy->attachSplitTunnel(&f.split);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.rules(), QStringList({"a.com", "legacy.com"}));
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"a.com", "legacy.com"}));
        // Attaching again finds a rule for each excluded domain, so nothing changes and no second
        // signal comes.
        f.policy->attachSplitTunnel(&f.split);
        QCOMPARE(spy.count(), 1);
    }

    void signInMergesTheLocalRules_data()
    {
        QTest::addColumn<bool>("signedInAtStart");
        QTest::newRow("signed in at start") << true;
        QTest::newRow("signs in later") << false;
    }
    void signInMergesTheLocalRules()
    {
        QFETCH(bool, signedInAtStart);
        Fixture f({"a.com", "b.com"}, {"b.com"}, signedInAtStart);
        f.create();
        if (!signedInAtStart) {
            QCOMPARE(f.rules(), QStringList({"a.com", "b.com"}));
            f.account.signIn();
        }
        // The account's rules come first and missing local ones follow: b.com from the account,
        // then a.com, with the shared b.com kept once.
        QCOMPARE(f.rules(), QStringList({"b.com", "a.com"}));
        QCOMPARE(f.lastSaved(), std::optional(QStringList{"b.com", "a.com"}));
        QCOMPARE(f.account.savedOverlays.size(), size_t(1));
        // The local copy is removed once the account has taken the merged list.
        QVERIFY(!f.prefs.contains(kLocal));
        QCOMPARE(f.excluded(), QStringList({"b.com", "a.com"}));
    }

    void signInWithNothingNewSavesNothing()
    {
        // The account already has b.com, so there is nothing to merge: no save is made, and
        // without a save the local copy stays.
        Fixture f({"b.com"}, {"b.com", "c.com=block"}, true);
        f.create();
        QCOMPARE(f.rules(), QStringList({"b.com", "c.com=block"}));
        QVERIFY(f.account.savedOverlays.empty());
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"b.com"}));
    }

    void failedMergeKeepsTheLocalCopy()
    {
        Fixture f({"a.com"}, {"b.com"});
        f.account.saveFails = true;
        f.create();
        f.account.signIn();
        // The merged list is shown although the save failed. The local preference must survive, or
        // a.com would be stored nowhere.
        QCOMPARE(f.rules(), QStringList({"b.com", "a.com"}));
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"a.com"}));
    }

    // A read of the account's rules that fails is not answered with the
    // local list: the rules are unread (Failed) and nothing is saved, not
    // even the merge of the local rules at the sign-in.
    void accountLoadFailureIsNotTheLocalList_data()
    {
        QTest::addColumn<QString>("pref");
        QTest::addColumn<bool>("fails");
        QTest::newRow("fetch fails") << "{}" << true;
        // These replies arrive but do not read as a list of rules. They must end in Failed just
        // like a failed fetch, not pass for an empty overlay.
        QTest::newRow("overlay not a list") << R"({"overlay":{"value":"x.com"}})" << false;
        QTest::newRow("item value not a text") << R"({"overlay":[{"value":1}]})" << false;
        QTest::newRow("reply not an object") << "[]" << false;
    }
    void accountLoadFailureIsNotTheLocalList()
    {
        QFETCH(QString, pref);
        QFETCH(bool, fails);
        Fixture f({"a.com"}, {}, true);
        f.account.pref = json::parse(pref);
        f.account.fetchFails = fails;
        PolicyProvider& policy = f.create();
        QCOMPARE(policy.rulesState(), PolicyProvider::RulesState::Failed);
        QCOMPARE(f.rules(), QStringList());
        // The refusal comes back as a result code, not as an exception, and happens before the
        // list is touched. Otherwise a save could overwrite account rules that were never read.
        QCOMPARE(test::run(policy.addPersonalRule("b.com")).value.value(),
                 std::optional<QString>(QString::fromLatin1(PolicyProvider::kRulesNotLoaded)));
        QCOMPARE(f.rules(), QStringList());
        QVERIFY(f.account.savedOverlays.empty());
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"a.com"}));

        // A read that then succeeds makes them the account's again.
        f.account.fetchFails = false;
        f.account.pref = Json::parse(R"({"overlay":[{"value":"c.com"}]})");
        test::run(policy.loadPersonal());
        QCOMPARE(policy.rulesState(), PolicyProvider::RulesState::Ready);
        QCOMPARE(f.rules(), QStringList({"c.com"}));
    }

    void followsTheConfigurationWhileSignedIn()
    {
        Fixture f({}, {"a.com"}, true);
        PolicyProvider& policy = f.create();
        QSignalSpy spy(&policy, &PolicyProvider::changed);

        // A configuration without policy_overlay says nothing about the rules. Taking it for an
        // empty list would drop a.com.
        f.account.config = json::parse(R"({"nodes":[]})");
        Q_EMIT f.account.changed();
        QCOMPARE(spy.count(), 0);

        f.account.config = json::parse(R"({"policy_overlay":[{"value":"a.com"},{"value":"b.com","action":"block"}]})");
        Q_EMIT f.account.changed();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.rules(), QStringList({"a.com", "b.com=block"}));
        // The same configuration again brings no signal, as the rules compare equal. Rules that
        // came from the account are not saved back to it either.
        Q_EMIT f.account.changed();
        QCOMPARE(spy.count(), 1);
        QVERIFY(f.account.savedOverlays.empty());
        QCOMPARE(f.excluded(), QStringList({"a.com"}));
    }

    void signOutDropsTheAccountRules()
    {
        // The local copy stays at sign-in because the account already had a.com.
        Fixture f({"a.com"}, {"a.com", "x.com", "y.com=block"}, true);
        f.create();
        QCOMPARE(f.rules(), QStringList({"a.com", "x.com", "y.com=block"}));
        QCOMPARE(f.excluded(), QStringList({"a.com", "x.com"}));

        f.account.signOut();
        QCOMPARE(f.rules(), QStringList({"a.com"}));
        QCOMPARE(f.excluded(), QStringList({"a.com"}));
        // The stored split-tunnel list is checked as well as the one in memory, since a leftover
        // x.com would return at the next start.
        QCOMPARE(f.prefs.getStringList(SplitTunnelProvider::kExcludedDomainsKey), QStringList({"a.com"}));
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"a.com"}));

        // The next account gets the local rules only.
        f.account.setOverlay({"z.com"});
        // The new account's z.com is merged with the local a.com. x.com and y.com belonged to the
        // earlier account and must not reach this one.
        f.account.signIn();
        QCOMPARE(f.rules(), QStringList({"z.com", "a.com"}));
        QCOMPARE(f.lastSaved(), std::optional(QStringList{"z.com", "a.com"}));
    }

    // A run that ended signed in leaves the account's domains in the
    // split-tunnel rules. The next run's policy takes the split tunnel's
    // domains as rules (above), but not those: kept as local rules they would
    // be shown after the sign-out and merged into the next account.
    void accountDomainsOfAnEarlierRunStayTheAccounts()
    {
        Fixture f({}, {"a.com"}, true);
        // Recreates what such a run leaves: the excluded domains plus the record of which ones are
        // the account's. The Fixture has already loaded once, so the rules must be loaded again to
        // pick these up.
        f.prefs.setStringList(SplitTunnelProvider::kExcludedDomainsKey, {"a.com"});
        f.prefs.setStringList(SplitTunnelProvider::kAccountDomainsKey, {"a.com"});
        f.split.loadRules();
        f.create();
        QCOMPARE(f.rules(), QStringList({"a.com"}));

        f.account.signOut();
        QCOMPARE(f.rules(), QStringList());
        // Passes both when the preference is absent and when it holds a list without a.com.
        QVERIFY(!storedLocal(f.prefs).value_or(QStringList()).contains("a.com"));

        // The next account, while its rules load and once they are read.
        f.account.setOverlay({"b.com"});
        // Holding the fetch makes the Loading state visible; otherwise the reply would be handled
        // before the test could look.
        f.account.holdFetch = true;
        f.account.signIn();
        QCOMPARE(f.policy->rulesState(), PolicyProvider::RulesState::Loading);
        QVERIFY(!f.rules().contains("a.com"));
        f.account.release();
        QTRY_COMPARE(f.policy->rulesState(), PolicyProvider::RulesState::Ready);
        QCOMPARE(f.rules(), QStringList({"b.com"}));
        QVERIFY(!f.lastSaved().value_or(QStringList()).contains("a.com"));
    }

    void signOutAfterAMergeLeavesNoRules()
    {
        // The merge moves l.com into the account and removes the local key, so sign-out has no
        // local rules to return to.
        Fixture f({"l.com"}, {"x.com"}, true);
        f.create();
        QCOMPARE(f.rules(), QStringList({"x.com", "l.com"}));
        f.account.signOut();
        QCOMPARE(f.rules(), QStringList());
        QCOMPARE(f.excluded(), QStringList());
        // A later change goes to the local preference.
        QCoro::waitFor(f.policy->addPersonalRule("n.com"));
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"n.com"}));
        // Still one save, the merge itself: the rule added after sign-out did not go to the
        // account.
        QCOMPARE(f.account.savedOverlays.size(), size_t(1));
    }

    void lateAccountReplyAfterSignOutIsDropped()
    {
        Fixture f({"l.com"}, {"x.com"});
        f.account.holdFetch = true;
        f.create();
        f.account.signIn();
        // Makes sure a fetch is under way, without which the sign-out would have no late reply to
        // drop.
        QCOMPARE(f.account.fetchCount, 1);
        f.account.signOut();
        f.account.release();
        // Lets continuations queued by the release run. If the reply were still accepted, x.com
        // would show up in the rules or l.com would be saved to the account.
        QCoreApplication::processEvents();
        QCOMPARE(f.rules(), QStringList({"l.com"}));
        QCOMPARE(f.excluded(), QStringList({"l.com"}));
        QVERIFY(f.account.savedOverlays.empty());
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{"l.com"}));
    }

    void failedSaveReachesTheCaller()
    {
        Fixture f({}, {}, true);
        PolicyProvider& policy = f.create();
        f.account.saveFails = true;
        // The save error reaches the caller as an exception, yet the rule stays in the list and in
        // the mirror. The local preference keeps its empty list, because account rules are not
        // written there.
        QVERIFY(test::run(policy.addPersonalRule("a.com")).failure<std::exception>());
        QCOMPARE(f.rules(), QStringList({"a.com"}));
        QCOMPARE(f.excluded(), QStringList({"a.com"}));
        QCOMPARE(storedLocal(f.prefs), std::optional(QStringList{}));
        QVERIFY(test::run(policy.removePersonalRule("a.com")).failure<std::exception>());
        QCOMPARE(f.excluded(), QStringList());
    }
};

QTEST_GUILESS_MAIN(PolicyProviderTest)
#include "PolicyProviderTest.moc"
#include "moc_FakePolicyAccount.cpp"
