// The account state object against the stand-in backend: sign-in flows and
// their error codes, the profile cache, sign-out, token rejections and the
// server URL.

#include "fixtures/SignInFixture.h"

#include "backend/BackendErrors.h"
#include "engine/LogCapture.h"

#include <QSignalSpy>

using namespace tarvex;
using namespace tarvex::standin;
using namespace tarvex::test;

// Every case builds its own SignInFixture, so backend, preferences, secrets and clock start afresh
// and the cases can run in any order. The result of run() has two layers: ok() stays true when a
// flow ends in a refusal, and the value then tells whether the flow succeeded, so both need
// checking.
class AccountProviderTest : public QObject {
    Q_OBJECT

private slots:
    // The fault column is a word that loginFlow turns into a backend fault; an empty one leaves
    // the backend as it is. The error column also serves as the success flag: an empty text means
    // a session, a stored token and a profile are expected.
    void loginFlow_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");  // empty: success
        QTest::newRow("success") << "" << BackendFixture::kDemoPassword << "";
        QTest::newRow("wrong password") << "" << "nope" << "invalid_credentials";
        QTest::newRow("device limit") << "403" << BackendFixture::kDemoPassword << "device_limit_reached";
        // A stopped backend and a closed connection share one code, because neither yields a
        // reply. The next two rows do get a reply, though an unusable one, and so report
        // server_error.
        QTest::newRow("backend down") << "down" << BackendFixture::kDemoPassword << "network_error";
        QTest::newRow("connection closed") << "closed" << BackendFixture::kDemoPassword << "network_error";
        QTest::newRow("reply not JSON") << "nonjson" << BackendFixture::kDemoPassword << "server_error";
        QTest::newRow("server failure") << "500" << BackendFixture::kDemoPassword << "server_error";
        // The reply is a 200 with valid JSON that holds a refresh token and an expiry but no
        // access token, which has a code of its own, apart from server_error.
        QTest::newRow("no access token") << "noaccess" << BackendFixture::kDemoPassword << "unexpected_error";
    }
    void loginFlow()
    {
        QFETCH(QString, fault);
        QFETCH(QString, password);
        QFETCH(QString, error);
        SignInFixture f;
        AccountProvider& a = f.start();
        // The fault is set only after start(), so starting up meets a healthy backend. All the
        // faults except "down" touch the login path alone.
        if (fault == "down")
            f.backend().stop();
        else if (fault == "closed")
            f.backend().setFault("/v1/auth/login", Fault::closed());
        else if (fault == "nonjson")
            f.backend().setFault("/v1/auth/login", Fault::nonJson());
        else if (fault == "500")
            f.backend().setFault("/v1/auth/login", Fault::reply(500, R"({"error":"boom"})"));
        else if (fault == "403")
            f.backend().setFault("/v1/auth/login", Fault::reply(403));
        else if (fault == "noaccess")
            f.backend().setFault("/v1/auth/login", Fault::reply(200, R"({"refresh_token":"rt","expires_in":900})"));

        // busy() is sampled inside the signal because it is false again by the time run() returns.
        // The first sample must be true, or a listener would never learn that the sign-in had
        // begun.
        QList<bool> busyAtNotify;
        connect(&a, &AccountProvider::changed, &a, [&] { busyAtNotify.append(a.busy()); });
        const auto out = run(a.login(BackendFixture::kDemoEmail, "en", password));
        QVERIFY(out.ok());
        QVERIFY(!busyAtNotify.isEmpty());
        QCOMPARE(busyAtNotify.first(), true);
        QVERIFY(!a.busy());
        // The value, the error code, the session and the stored access token must all agree. A
        // refused sign-in may leave neither a session in memory nor a token in the secrets.
        QCOMPARE(*out.value, error.isEmpty());
        QCOMPARE(a.loginErrorText(), error);
        QCOMPARE(a.hasSession(), error.isEmpty());
        QCOMPARE(f.secret(SessionStorage::kAccessTokenKey).has_value(), error.isEmpty());
        if (error.isEmpty()) {
            // There is no waiting here: the profile and the configuration must already be in place
            // when the sign-in reports success.
            QVERIFY(a.me());
            QCOMPARE(a.me()->email, QString(BackendFixture::kDemoEmail));
            QVERIFY(a.configLoaded());
            // The body carries the device identity after the listed fields.
            const Json body = f.backend().requestsTo("/v1/auth/login").first().json();
            // The order of the keys is compared too, so Json must iterate in the order of the
            // body; a sorting map would put device_id first. Taking six keys with mid() lets
            // further ones follow.
            QStringList keys;
            for (auto it = body.begin(); it != body.end(); ++it)
                keys << QString::fromStdString(it.key());
            QCOMPARE(keys.mid(0, 6), QStringList({"email", "password", "device_label", "language", "device_id", "platform"}));
        }
    }

    // A sign-in whose reply head comes and whose body then stalls ends at
    // the transport's limit as a network failure, not busy for ever.
    void stalledReplyEndsTheSignIn()
    {
        SignInFixture f;
        // The limit of 300 ms keeps the case short, while the 5000 given to run() leaves wide room
        // above it. A sign-in that never ends therefore shows up as out not being ok, with
        // describe() as the message.
        f.options.headLimit = std::chrono::milliseconds(300);
        AccountProvider& a = f.start();
        f.backend().setFault("/v1/auth/login", Fault::stalledBody());
        const auto out = run(a.login(BackendFixture::kDemoEmail, "en", BackendFixture::kDemoPassword), 5000);
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        QVERIFY(!*out.value);
        QCOMPARE(a.loginErrorText(), QStringLiteral("network_error"));
        QVERIFY(!a.busy());
        QVERIFY(!a.hasSession());
    }

    void flowWithoutService()
    {
        SignInFixture f;
        // With an empty built-in URL the provider starts without a service, and service() is null.
        // The flows must cope with that and report a code instead of using it.
        f.options.builtInBaseUrl.clear();
        AccountProvider& a = f.start();
        QVERIFY(!a.service());
        QSignalSpy changed(&a, &AccountProvider::changed);
        QCOMPARE(*run(a.login("x@y", "en", "pw")).value, false);
        QCOMPARE(a.loginErrorText(), QString("server_url_missing"));
        // One signal covers the whole refused flow, so a listener is told once and finds the error
        // code set and busy() false.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!a.busy());
        QVERIFY(!*run(a.passphraseSignup("en")).value);
        // A flow that starts clears the code; clearing twice notifies once.
        changed.clear();
        // The sign-up above failed as well, so a code is there to clear. The second call finds
        // nothing left and must stay silent, which keeps the count at one.
        a.clearLoginError();
        a.clearLoginError();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!a.loginError());
    }

    void passphraseFlows()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        const auto signup = run(a.passphraseSignup("ru"));
        QVERIFY2(signup.ok() && *signup.value, qPrintable(signup.describe()));
        // The first dereference takes the value out of run()'s result, the second takes the
        // sign-up result out of its own optional, which is empty when the sign-up fails, as in
        // flowWithoutService.
        const PassphraseSignupResult& result = **signup.value;
        QVERIFY(!result.accountNumber.isEmpty() && !result.passphrase.isEmpty());
        // Signing up also signs in: the provider already holds the session that the result
        // carries, with no separate login.
        QCOMPARE(a.session()->accessToken, result.session.accessToken);
        QCOMPARE(a.me()->accountNumber, result.accountNumber);

        // Signing out first makes sure that the session and profile checked next come from the
        // passphrase login and not from the sign-up.
        a.logout();
        QVERIFY(*run(a.passphraseLogin(result.accountNumber, "", result.passphrase)).value);
        QCOMPARE(a.me()->accountNumber, result.accountNumber);
        // An empty language must travel as an empty text under its key. It is neither left out nor
        // filled with the "ru" of the earlier sign-up.
        QCOMPARE(QString::fromStdString(f.backend().requestsTo("/v1/auth/passphrase/login").first().json()["language"]),
                 QString());
    }

    void adoptSession()
    {
        SignInFixture f;
        AccountProvider& a = f.start();
        // The backend issues these tokens directly, without the provider, as if another device had
        // signed in. The expiry lies 900,000 ms, or 15 minutes, ahead on the fixture's clock, the
        // one the provider works with, and not on the system clock.
        const IssuedTokens tokens = f.backend().signIn(BackendFixture::kDemoEmail, "Windows (via QR)");
        Session session{tokens.accessToken, tokens.refreshToken,
                        QDateTime::fromMSecsSinceEpoch(f.clock.wallMs() + 900'000, Qt::LocalTime)};
        QSignalSpy changed(&a, &AccountProvider::changed);
        QVERIFY(*run(a.adoptSession(session)).value);
        QVERIFY(changed.size() >= 1);
        QCOMPARE(a.session()->accessToken, tokens.accessToken);
        QCOMPARE(f.secret(SessionStorage::kRefreshTokenKey), std::optional(tokens.refreshToken));
        // The session carries only tokens and an expiry, so the account id shows that adopting it
        // also fetched the profile before the call ended.
        QCOMPARE(a.me()->accountId, QString("acc_demo"));
        QVERIFY(!a.busy());
    }

    void profileCacheSurvivesAnOfflineStart()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        // The cache is read as raw text because its format has to outlive the process: a later
        // start parses what an earlier one wrote. The list of keys is compared in full and in
        // order, so adding a field to the cache means changing this case.
        const auto text = f.prefs.getString(AccountProvider::kMeCacheKey);
        QVERIFY(text);
        const Json cache = json::parse(*text);
        QStringList keys;
        for (auto it = cache.begin(); it != cache.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"account_id", "email", "plan", "email_verified", "device_count", "is_trial",
                                    "trial_ends_at", "trial_days_left"}));
        QVERIFY(cache["trial_ends_at"].is_null());

        // With the backend stopped, the second start can take the session only from the secrets
        // and the profile only from the preferences filled by the first.
        f.backend().stop();
        AccountProvider& again = f.start();
        QVERIFY(again.loaded());
        QVERIFY(again.session());
        QVERIFY(again.me());
        QCOMPARE(again.me()->email, QString(BackendFixture::kDemoEmail));
        QCOMPARE(again.me()->plan, QString("pro"));
        // The account number and the password flag are not among the cached keys, so after an
        // offline start they hold their defaults until a reload succeeds.
        QVERIFY(again.me()->accountNumber.isEmpty());
        QVERIFY(!again.me()->hasPassword);
    }

    void trialEndIsCachedAsLocalTime()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login("trial@tarvex.test", "tarvex-trial-2026"));
        const Json cache = json::parse(*f.prefs.getString(AccountProvider::kMeCacheKey));
        const QString text = QString::fromStdString(cache["trial_ends_at"].get<std::string>());
        // A text with no "Z" and no "+" offset carries no zone, so it has to be read back as local
        // time; reading it as UTC would shift the trial's end by the local offset.
        QVERIFY2(!text.endsWith('Z') && !text.contains('+'), qPrintable(text));
        f.backend().stop();
        AccountProvider& again = f.start();
        QCOMPARE(again.me()->trialEndsAt->toMSecsSinceEpoch() / 1000, f.account->me()->trialEndsAt->toMSecsSinceEpoch() / 1000);
    }

    void logoutIsImmediateAgainstASilentBackend()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        f.backend().setFault("/v1/auth/logout", Fault::silent());
        QSignalSpy changed(f.account.get(), &AccountProvider::changed);
        f.account->logout();
        // This is checked straight after logout() with no event loop in between, so the session
        // and all three secrets must go within the call itself, before the backend can answer.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!f.account->hasSession());
        QVERIFY(!f.secret(SessionStorage::kAccessTokenKey));
        QVERIFY(!f.secret(SessionStorage::kRefreshTokenKey));
        QVERIFY(!f.secret(SessionStorage::kExpiresAtKey));
        // The backend is still told, but only once the event loop runs. The wait below outlasts
        // logoutLimit by 100 ms, so the unanswered call runs out within this case and must not
        // disturb the signed-out state.
        QTRY_COMPARE(f.backend().hits("/v1/auth/logout"), 1);
        // The abandoned call ends quietly after its limit.
        QTest::qWait(int(f.options.logoutLimit.count()) + 100);
        QVERIFY(!f.account->hasSession());
    }

    void signOutLeavesNothingForTheNextAccount()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        // The subscription may arrive after the sign-in has returned, hence the polling. This and
        // the stored location pick make sure there is something to remove before the sign-out is
        // checked.
        QTRY_VERIFY(f.account->subscription().has_value());
        LocationSelection pick;
        pick.country = "DE";
        f.account->setLocationSelection(pick);
        QVERIFY(f.prefs.contains(AccountProvider::kLocationSelectionKey));

        f.account->logout();
        QVERIFY(!f.account->me() && !f.account->subscription());
        QVERIFY(f.account->locationSelection().isAutomatic());
        QVERIFY(!f.prefs.contains(AccountProvider::kMeCacheKey));
        QVERIFY(!f.prefs.contains(AccountProvider::kLocationSelectionKey));
        QVERIFY(!f.account->locations());

        // The trial account has no subscription: nothing of the first shows.
        QVERIFY(f.login("trial@tarvex.test", "tarvex-trial-2026"));
        QTRY_COMPARE(f.backend().hits("/v1/me/billing/subscription"), 0);
        // The pause gives a late subscription reply time to arrive before checking that the second
        // account shows none.
        QTest::qWait(200);
        QVERIFY(!f.account->subscription());
        QCOMPARE(f.account->me()->email, QString("trial@tarvex.test"));
    }

    void signOutRemovesEveryCopyEvenWhenOneDeleteFails()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        // Only the access token's delete fails. The other two secrets must go regardless, so a
        // failure may not end the sign-out early.
        f.secrets.failingKeys = {SessionStorage::kAccessTokenKey};
        f.account->logout();
        QVERIFY(!f.secret(SessionStorage::kRefreshTokenKey));
        QVERIFY(!f.secret(SessionStorage::kExpiresAtKey));
        // The store works again for the restart. Whatever is left under the failing key must not
        // be enough to bring a session back.
        f.secrets.failingKeys.clear();
        f.backend().stop();
        QVERIFY(!f.start().session());
    }

    // Background reloads refused at 0, 60 and 95 seconds sign out only at
    // 95; a success in between starts the count again.
    void tokenRejections_data()
    {
        QTest::addColumn<bool>("successAt70");
        QTest::newRow("no success between") << false;
        QTest::newRow("a success at 70 s") << true;
    }
    void tokenRejections()
    {
        QFETCH(bool, successAt70);
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        LogCapture log;
        // Refusing the refresh as well keeps a 401 on the profile from being cured by a new token,
        // so each reload ends as a genuine rejection.
        f.backend().setFault("/v1/auth/refresh", Fault::reply(401));
        const auto refuse = [&] { f.backend().setFault("/v1/me", Fault::reply(401)); };
        refuse();
        QVERIFY(run(f.account->refreshMe()).ok());
        QVERIFY(f.account->hasSession());
        f.clock.advance(60'000);
        QVERIFY(run(f.account->refreshMe()).ok());
        QVERIFY(f.account->hasSession());
        // Both rows make their last reload at 95 s: 60 + 35, or 60 + 10 + 25. In the second row
        // the success at 70 s has wiped the refusals at 0 and 60 s, so the one at 95 s counts as a
        // first and the session stays.
        if (successAt70) {
            f.clock.advance(10'000);
            f.backend().clearFault("/v1/me");
            QVERIFY(run(f.account->refreshMe()).ok());
            refuse();
            f.clock.advance(25'000);
        } else {
            f.clock.advance(35'000);
        }
        // The spy is created late so that it counts the signals of the last reload alone; the
        // sign-out must send just one.
        QSignalSpy changed(f.account.get(), &AccountProvider::changed);
        QVERIFY(run(f.account->refreshMe()).ok());
        QCOMPARE(f.account->hasSession(), successAt70);
        QCOMPARE(log.contains("[account] auth rejection re-confirmed on a later cycle — logging out"), !successAt70);
        QVERIFY(log.contains("[account] auth rejection absorbed, awaiting re-confirmation before logout (tarvex-ml99)"));
        if (!successAt70) {
            QCOMPARE(changed.size(), 1);
            QVERIFY(!f.secret(SessionStorage::kAccessTokenKey));
        }
    }

    void rejectionWhileReconnectingCountsForNothing()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        f.backend().setFault("/v1/auth/refresh", Fault::reply(401));
        f.backend().setFault("/v1/me", Fault::reply(401));
        EngineStandin::set({{"conn_state", "reconnecting"}});
        LogCapture log;
        QVERIFY(run(f.account->refreshMe()).ok());
        // 100 s is longer than the 95 s after which tokenRejections expects a sign-out, so a
        // refusal recorded while reconnecting would end the session here.
        f.clock.advance(100'000);
        QVERIFY(run(f.account->refreshMe()).ok());
        QVERIFY(f.account->hasSession());
        QVERIFY(!log.contains("auth rejection"));
        // Nothing was recorded: the first genuine rejection is only absorbed.
        EngineStandin::set({{"conn_state", nullptr}});
        // The engine state is cleared but the clock has not moved. Had the first refusal been
        // recorded, this one would come 100 s after it and sign out instead of being absorbed.
        QVERIFY(run(f.account->refreshMe()).ok());
        QVERIFY(f.account->hasSession());
        QVERIFY(log.contains("auth rejection absorbed"));
    }

    void otherFailuresKeepTheProfile()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        // A 500 says nothing about the token, so the reload may fail without touching the session
        // or the profile already loaded.
        f.backend().setFault("/v1/me", Fault::reply(500));
        QVERIFY(run(f.account->refreshMe()).ok());
        QVERIFY(f.account->hasSession());
        QCOMPARE(f.account->me()->email, QString(BackendFixture::kDemoEmail));
    }

    void serverUrl()
    {
        SignInFixture f;
        // A server URL stored by an earlier build is replaced by the built-in one.
        f.prefs.setString(AccountProvider::kServerUrlKey, "http://127.0.0.1:9/api");
        AccountProvider& a = f.start();
        QCOMPARE(a.serverUrlText(), f.backend().apiBaseUrl());
        QCOMPARE(f.prefs.getString(AccountProvider::kServerUrlKey), std::optional(f.backend().apiBaseUrl()));
        // Signing in first gives setServerUrl() something to lose: with the address unchanged it
        // must neither notify nor end the session.
        QVERIFY(f.login());
        QSignalSpy changed(&a, &AccountProvider::changed);
        a.setServerUrl();
        QCOMPARE(changed.size(), 0);
        QVERIFY(a.hasSession());
    }

    void webOrigin_data()
    {
        // Only an exact "/api" at the end is cut. With a slash after it the text ends in "/api/"
        // and comes back whole, slash included.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::newRow("path /api") << "https://a.example/api" << "https://a.example";
        QTest::newRow("/api and a slash") << "https://a.example/api/" << "https://a.example/api/";
        QTest::newRow("no /api") << "https://a.example/v2" << "https://a.example/v2";
    }
    void webOrigin()
    {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        SignInFixture f;
        f.options.builtInBaseUrl = url;
        // The provider is built by hand from the fixture's parts instead of through start(), since
        // the origin is derived from the URL's text alone. Being declared after f, it is destroyed
        // before the stores it was given.
        f.backend().stop();
        // Nothing is asked of the unreachable address here.
        AccountProvider a(QStringList(), {f.prefs, f.secrets, f.configStore, f.dir.path(), *f.deviceIds, f.clock}, f.options);
        QCOMPARE(a.webOrigin(), origin);
    }
};

// The guiless main supplies an event loop without a window system, which the signals, timers and
// network calls need. The .moc include must follow because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(AccountProviderTest)
#include "AccountProviderTest.moc"
