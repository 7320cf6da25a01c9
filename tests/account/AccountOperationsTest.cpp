// The account operations of the screens, the catalogue and the location
// choice, and the policy preference, against the stand-in backend and the
// stand-in engine.

#include "fixtures/SignInFixture.h"

#include "account/AccountConfigCache.h"
#include "backend/BackendErrors.h"
#include "routing/PolicyProvider.h"

using namespace tarvex;
using namespace tarvex::standin;
using namespace tarvex::test;

// Drives an AccountProvider through its sign-in, account, catalogue, location and policy calls,
// and checks the typed result of each one together with what the backend, the preferences and the
// engine hold afterwards. Each slot builds its own SignInFixture, sets options or faults, calls
// start() for the provider and, where a session matters, login(). run() turns a task into a result
// that carries either a value or a failure of a given type. Order matters within a slot: request
// counts and later expectations build on the calls before them.
class AccountOperationsTest : public QObject {
    Q_OBJECT

private slots:
    // Three kinds of answer are expected without a session: lists, flags and lookups come back
    // empty or false, attachEmail and savePolicyOverlay fail with AuthException, and the handoff
    // and promo calls fail with ApiException.
    void withoutSession()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QVERIFY(run(a.listDevices()).value->isEmpty());
        QVERIFY(run(a.listSessions()).value->isEmpty());
        QCOMPARE(*run(a.deleteDevice("d")).value, false);
        QCOMPARE(*run(a.revokeSession("s")).value, false);
        QCOMPARE(*run(a.approveQrLogin("Windows (via QR)", "n")).value, false);
        QVERIFY(!*run(a.getSubscription()).value);
        QVERIFY(!*run(a.getReferrals()).value);
        QVERIFY(!*run(a.fetchPolicyPref()).value);
        // Even the empty usage answer carries the period that was asked for.
        QCOMPARE(run(a.getUsage("30d")).value->period, QString("30d"));
        QCOMPARE(run(a.attachEmail("a@b", "12345678")).failure<AuthException>()->code(), QString("not_logged_in"));
        QCOMPARE(run(a.savePolicyOverlay(Json::array())).failure<AuthException>()->code(), QString("not_logged_in"));
        const auto handoff = run(a.createWebHandoff("/app/billing")).failure<ApiException>();
        QCOMPARE(handoff->message(), QString("not_authenticated"));
        QCOMPARE(handoff->status(), 401);
        QCOMPARE(run(a.redeemPromo("X")).failure<ApiException>()->message(), QString("not_authenticated"));
        // No request went out, so every answer above was decided in the client, including the 401
        // of the handoff.
        QCOMPARE(f.backend().requests().size(), 0);
    }

    void withoutService()
    {
        SignInFixture f;
        f.options.builtInBaseUrl.clear();
        AccountProvider& a = f.start();
        // Nobody is signed in here either, yet the code is server_url_missing and not
        // not_logged_in: the missing address is noticed before the missing session.
        QCOMPARE(run(a.detachEmail()).failure<AccountStateFailure>()->code(), QString("server_url_missing"));
        QCOMPARE(run(a.savePolicyOverlay(Json::array())).failure<AccountStateFailure>()->code(),
                 QString("server_url_missing"));
        QVERIFY(run(a.ensureLocations()).value->isEmpty());
        // The call succeeds with an empty list, but no catalogue is kept, so locations() stays
        // unset instead of holding an empty one.
        QVERIFY(!a.locations());
    }

    void failuresAsTheScreensNeedThem()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QVERIFY(f.login());
        // The backend stops only after the login. Without a session these calls would take the
        // path of withoutSession() and answer empty instead of failing.
        f.backend().stop();
        // A failed request is a failure, never an empty answer.
        QVERIFY(run(a.listDevices()).failure<HttpFailure>());
        QVERIFY(run(a.listSessions()).failure<HttpFailure>());
        QVERIFY(run(a.listPayments()).failure<HttpFailure>());
        QVERIFY(run(a.getUsageByNode("7d")).failure<HttpFailure>());
        QVERIFY(run(a.getUsage("90d")).failure<HttpFailure>());
        QVERIFY(run(a.getReferrals()).failure<HttpFailure>());
        // For the calls that return a flag, false stands for a missing session; a lost connection
        // has to arrive as a failure.
        QVERIFY(run(a.deleteDevice("dev-phone")).failure<HttpFailure>());
        QVERIFY(run(a.revokeSession("ses-1")).failure<HttpFailure>());
        QVERIFY(run(a.approveQrLogin("Windows (via QR)", "n")).failure<HttpFailure>());
        QVERIFY(run(a.getSubscription()).failure<HttpFailure>());
        QVERIFY(run(a.redeemPromo("WELCOME")).failure<HttpFailure>());
        QVERIFY(run(a.fetchPolicyPref()).failure<HttpFailure>());
    }

    // A failed refresh keeps the subscription last known: a screen would
    // otherwise show "Free plan" for a paying account that is offline.
    void failedSubscriptionRefreshKeepsTheLastOne()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QVERIFY(f.login());
        // The subscription may arrive after login() has returned, hence the wait before its plan
        // is read.
        QTRY_VERIFY(a.subscription().has_value());
        const QString plan = a.subscription()->planCode;
        f.backend().setFault("/v1/me/billing/subscription", Fault::reply(500, R"({"error":"boom"})"));
        // refreshSubscription() ends well even on a 500, unlike getSubscription(), which passes
        // its failure on. The kept value is therefore the only thing to check here.
        QVERIFY(run(a.refreshSubscription()).ok());
        QVERIFY(a.subscription().has_value());
        QCOMPARE(a.subscription()->planCode, plan);
        // The second round covers a connection that fails outright, after the first covered an
        // error reply.
        f.backend().stop();
        QVERIFY(run(a.refreshSubscription()).ok());
        QCOMPARE(a.subscription()->planCode, plan);
    }

    void accountChangesReloadTheProfile()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QVERIFY(f.login("trial@tarvex.test", "tarvex-trial-2026"));
        QVERIFY(!a.me()->hasPassphrase);
        // The passphrase has to come first: it is the second way to sign in that lets
        // detachEmail() succeed below. Once the email is gone the passphrase is the last one left,
        // and detaching it is refused.
        const auto phrase = run(a.attachPassphrase());
        QVERIFY2(phrase.ok(), qPrintable(phrase.describe()));
        QCOMPARE(*phrase.value, f.backendAccount("trial@tarvex.test").passphrase);
        QVERIFY(a.me()->hasPassphrase);
        QVERIFY(run(a.detachEmail()).ok());
        QVERIFY(!a.me()->hasPassword);
        QCOMPARE(run(a.detachPassphrase()).failure<ApiException>()->message(), QString("last_auth_method"));
        QCOMPARE(run(a.attachEmail("demo@tarvex.test", "long-enough-1")).failure<ApiException>()->message(),
                 QString("email_taken"));
    }

    void devicesAndSessions()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QVERIFY(f.login());
        const auto devices = *run(a.listDevices()).value;
        QCOMPARE(devices.size(), 3);  // the seed's two and this one
        QVERIFY(*run(a.deleteDevice("dev-phone")).value);
        QCOMPARE(run(a.listDevices()).value->size(), 2);
        // Signs in directly at the backend, so a second session exists while the provider keeps
        // its own. Revoking this one takes the list from 2 to 1 and leaves the provider able to
        // ask again.
        const IssuedTokens other = f.backend().signIn(BackendFixture::kDemoEmail, "Other");
        QCOMPARE(run(a.listSessions()).value->size(), 2);
        QVERIFY(*run(a.revokeSession(other.sessionId)).value);
        QCOMPARE(run(a.listSessions()).value->size(), 1);
        // An unknown id is a failure with its status, not a false value.
        QCOMPARE(run(a.revokeSession("ses-unknown")).failure<ApiException>()->status(), 404);
    }

    void promoCodes()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QVERIFY(f.login());
        // The fault sets just a status; the caller must still get a named error, with the 410 kept
        // beside it.
        f.backend().setFault("/v1/me/promo/redeem", Fault::reply(410));
        const auto failure = run(a.redeemPromo("OLD-CODE")).failure<ApiException>();
        QCOMPARE(failure->message(), QString("promo_unavailable"));
        QCOMPARE(failure->status(), 410);
    }

    void catalogue()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QCOMPARE(f.backend().hits("/v1/locations"), 0);  // loaded by start() and counted before
        QVERIFY(a.locations());

        // Both tasks are started before either is awaited, because a QCoro task runs as soon as it
        // is called. The second forced load thus meets the first still under way and must share
        // its request: two calls, one hit.
        auto both = [](AccountProvider& a) -> QCoro::Task<int> {
            auto one = a.ensureLocations(true);
            auto two = a.ensureLocations(true);
            const int n = int((co_await std::move(one)).size());
            co_await std::move(two);
            co_return n;
        };
        QVERIFY(*run(both(a)).value > 0);
        QCOMPARE(f.backend().hits("/v1/locations"), 1);
        // Without the force flag the catalogue already held is enough, so the count stays at 1.
        QVERIFY(run(a.ensureLocations()).ok());
        QCOMPARE(f.backend().hits("/v1/locations"), 1);

        // A host listed in two cities: the first in catalogue order.
        f.backend().state().servers.push_back(
            Json{{"id", "nl-ams-9"}, {"country", "NL"}, {"city", "Amsterdam"}, {"host", "127.0.0.1:18501"}});
        // The forced load is needed for the added server to be seen, since a plain call would
        // answer from the held catalogue.
        QVERIFY(run(a.ensureLocations(true)).ok());
        const auto path = a.lookupLocationPathByHost("127.0.0.1:18501");
        QVERIFY(path);
        QCOMPARE(path->country.code, QString("DE"));
        QCOMPARE(path->city.name, QString("Frankfurt"));
        QCOMPARE(path->server.id, QString("de-fra-1"));
        // The port is part of the match: the same address with another port finds nothing.
        QVERIFY(!a.lookupLocationPathByHost("127.0.0.1:1"));

        f.backend().setFault("/v1/locations", Fault::reply(503));
        QVERIFY(run(a.ensureLocations(true)).failure<ApiException>());
        // The failed load is not kept: the next one asks again.
        f.backend().clearFaults();
        QVERIFY(run(a.ensureLocations(true)).ok());
    }

    void locationSelection()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        // Plants a tag by hand, so that its removal below can only come from the new choice. A tag
        // belongs to the configuration of the former choice and must not be sent for another one.
        f.prefs.setString(AccountConfigCache::kEtagKey, "\"v1\"");
        LocationSelection pick;
        pick.country = "DE";
        pick.city = "Frankfurt";
        a.setLocationSelection(pick);
        QVERIFY(!f.prefs.contains(AccountConfigCache::kEtagKey));
        QCOMPARE(f.prefs.getString(AccountProvider::kLocationSelectionKey),
                 std::optional<QString>(R"({"country":"DE","city":"Frankfurt"})"));
        AccountProvider& again = f.start();
        QCOMPARE(again.locationSelection().city, std::optional<QString>("Frankfurt"));
        again.setLocationSelection(LocationSelection());
        // The automatic choice is stored as the absence of the key, not as an empty object.
        QVERIFY(!f.prefs.contains(AccountProvider::kLocationSelectionKey));

        // A country of the wrong type must not break the start; the choice falls back to
        // automatic.
        f.prefs.setString(AccountProvider::kLocationSelectionKey, R"({"country":5})");
        QVERIFY(f.start().locationSelection().isAutomatic());
    }

    void savePolicyOverlay()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        QVERIFY(f.login());
        // Gives the account a profile and a disabled flag that the client is not told about in the
        // call below. Saving must replace the overlay alone and leave both as they are.
        f.backendAccount(BackendFixture::kDemoEmail).policy =
            Json::parse(R"({"override_profile":"strict","disabled":true,"overlay":[]})");
        const Json overlay = Json::parse(R"([{"type":"domain_suffix","value":"intra.example","action":"bypass"}])");
        const auto out = run(a.savePolicyOverlay(overlay));
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        QVERIFY(f.backendAccount(BackendFixture::kDemoEmail).policy
                == Json::parse(R"({"override_profile":"strict","disabled":true,"overlay":[{"type":"domain_suffix","value":"intra.example","action":"bypass"}]})"));
        const Json engine = EngineStandin::state()["policy"];
        QVERIFY2(engine["overlay"] == overlay, engine.dump().c_str());
        // The flag was not an argument of savePolicyOverlay(), so the engine must have been given
        // the account's own value along with the new rules.
        QVERIFY(engine["overlay_disabled"] == Json(true));

        // A refused write propagates and the engine is not told.
        EngineStandin::reset();
        // Only the PUT is refused; a read of the policy still works, so the failure comes from the
        // write itself.
        f.backend().setFault("/v1/me/policy", Fault::reply(500).onMethod("PUT"));
        QVERIFY(run(a.savePolicyOverlay(Json::array())).failure<ApiException>());
        QVERIFY(EngineStandin::calls("TarvexSetUserPolicyOverlay").empty());
    }

    void policyProviderFollowsTheAccount()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        PolicyProvider policy(f.prefs);
        // Following starts before the login, so the provider is already attached when the session
        // appears.
        policy.followAccount(&a);
        QVERIFY(f.login());
        // At sign-in the rules come from the account's policy preference.
        QTRY_COMPARE(policy.bypassDomains(), QStringList({"bank.example"}));
        // The value is falsy although the rule is saved, as the next checks show. The input is
        // trimmed and lower-cased on the way: "Shop.Example " is stored as "shop.example",
        // appended after the rule already there, which makes 2.
        QVERIFY(!*run(policy.addPersonalRule("Shop.Example ")).value);
        QCOMPARE(f.backendAccount(BackendFixture::kDemoEmail).policy["overlay"].size(), 2u);
        QVERIFY(f.backendAccount(BackendFixture::kDemoEmail).policy["overlay"][1]
                == Json::parse(R"({"type":"domain_suffix","value":"shop.example","action":"bypass"})"));
    }
};

// The tests need an event loop for their tasks and waits, but no display.
QTEST_GUILESS_MAIN(AccountOperationsTest)
#include "AccountOperationsTest.moc"
