// Authorised calls against the stand-in backend: the early refresh, one
// refresh shared by concurrent callers, the retry after a 401, the recovery
// with another refresh token the stores held at the start, and refreshes
// that end after the session they were for is gone.

#include "fixtures/SignInFixture.h"

#include "backend/BackendErrors.h"

using namespace tarvex;
using namespace tarvex::standin;
using namespace tarvex::test;

namespace {

// getMe through withAccessToken, noting the token each attempt used.
QCoro::Task<MeResponse> meWith(AccountProvider& account, std::shared_ptr<QStringList> tokens)
{
    auto svc = account.service();
    return account.withAccessToken<MeResponse>([svc, tokens](QString token) {
        tokens->append(token);
        return svc->getMe(token);
    });
}

} // namespace

class AccountTokensTest : public QObject {
    Q_OBJECT

private slots:
    void concurrentCallsShareOneRefresh()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        const QString oldToken = f.account->session()->accessToken;
        f.expireIn(30);

        auto tokens = std::make_shared<QStringList>();
        auto all = [](AccountProvider& a, std::shared_ptr<QStringList> t) -> QCoro::Task<int> {
            auto one = meWith(a, t);
            auto two = meWith(a, t);
            auto three = meWith(a, t);
            co_await std::move(one);
            co_await std::move(two);
            co_await std::move(three);
            co_return 3;
        };
        const auto out = run(all(*f.account, tokens));
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        QCOMPARE(f.backend().hits("/v1/auth/refresh"), 1);
        QCOMPARE(tokens->size(), 3);
        const QString fresh = f.account->session()->accessToken;
        QVERIFY(fresh != oldToken);
        QCOMPARE(*tokens, QStringList({fresh, fresh, fresh}));
        QCOMPARE(f.secret(SessionStorage::kAccessTokenKey), std::optional(fresh));
    }

    void earlyRefreshThreshold_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("59 s left") << 59 << 1;
        QTest::newRow("61 s left") << 61 << 0;
    }
    void earlyRefreshThreshold()
    {
        QFETCH(int, secondsLeft);
        QFETCH(int, refreshes);
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        f.expireIn(secondsLeft);
        QVERIFY(run(meWith(*f.account, std::make_shared<QStringList>())).ok());
        QCOMPARE(f.backend().hits("/v1/auth/refresh"), refreshes);
    }

    void retryAfter401_data()
    {
        QTest::addColumn<int>("rejections");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("refused once") << 1 << true;
        QTest::newRow("refused twice") << 2 << false;
    }
    void retryAfter401()
    {
        QFETCH(int, rejections);
        QFETCH(bool, succeeds);
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        f.backend().setFault("/v1/me", Fault::reply(401, R"({"error":"unauthorized"})").count(rejections));
        auto tokens = std::make_shared<QStringList>();
        const auto out = run(meWith(*f.account, tokens));
        QCOMPARE(f.backend().hits("/v1/auth/refresh"), 1);
        QCOMPARE(f.backend().hits("/v1/me"), 2);
        QCOMPARE(tokens->size(), 2);
        QVERIFY(tokens->at(0) != tokens->at(1));
        QCOMPARE(tokens->at(1), f.account->session()->accessToken);
        QCOMPARE(out.ok(), succeeds);
        if (!succeeds)
            QCOMPARE(out.failure<ApiException>()->status(), 401);
    }

    void failedEarlyRefreshGoesOnWithTheOldToken()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        const QString oldToken = f.account->session()->accessToken;
        f.expireIn(10);
        // Closed every time: the network layer sends a request again once
        // when a kept-alive connection closes under it.
        f.backend().setFault("/v1/auth/refresh", Fault::closed());
        auto tokens = std::make_shared<QStringList>();
        const auto out = run(meWith(*f.account, tokens));
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        QCOMPARE(*tokens, QStringList({oldToken}));
        QCOMPARE(f.account->session()->accessToken, oldToken);
    }

    // The stores are read for a session once, at the start: a copy of it
    // that held another refresh token then (a newer run refreshed into the
    // secret store while an older copy was still complete) is tried once
    // when the backend refuses the first. Later in the run the stores are
    // never asked: by then they may hold another session's tokens.
    void rejectedRefreshRecovery_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("the other copy read at the start") << true;
        QTest::newRow("the stores later in the run") << false;
    }
    void rejectedRefreshRecovery()
    {
        QFETCH(bool, atStart);
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        const Session held = *f.account->session();
        // Another run refreshed this session and stored the newer pair; the
        // refresh token held here is spent.
        const auto newer = f.backend().state().refresh(held.refreshToken);
        QVERIFY(newer);
        f.secrets.values[SessionStorage::kAccessTokenKey] = newer->accessToken;
        f.secrets.values[SessionStorage::kRefreshTokenKey] = newer->refreshToken;
        if (atStart) {
            // The older copy in the preference store still holds the spent pair.
            f.prefs.setString(QString::fromLatin1(SessionStorage::kAccessTokenKey), held.accessToken);
            f.prefs.setString(QString::fromLatin1(SessionStorage::kRefreshTokenKey), held.refreshToken);
            f.start();
            QCOMPARE(f.account->session()->refreshToken, held.refreshToken);
        }
        f.backend().clearRequests();
        f.backend().expireAccessTokens();

        const auto out = run(meWith(*f.account, std::make_shared<QStringList>()));
        const auto refreshes = f.backend().requestsTo("/v1/auth/refresh");
        QVERIFY(!refreshes.isEmpty());
        QCOMPARE(refreshes[0].status, 401);
        if (!atStart) {
            QCOMPARE(out.failure<AuthException>()->code(), QString("refresh_rejected"));
            QCOMPARE(refreshes.size(), 1);
            return;
        }
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        QCOMPARE(refreshes.size(), 2);
        QCOMPARE(QString::fromStdString(refreshes[1].json()["refresh_token"].get<std::string>()), newer->refreshToken);
        QCOMPARE(refreshes[1].status, 200);
        QVERIFY(f.account->session()->refreshToken != newer->refreshToken);
        QCOMPARE(f.secret(SessionStorage::kRefreshTokenKey), std::optional(f.account->session()->refreshToken));
    }

    void rejectedTwiceReachesTheCaller()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        f.backend().setFault("/v1/auth/refresh", Fault::reply(401));
        f.expireIn(5);
        const auto out = run(meWith(*f.account, std::make_shared<QStringList>()));
        QCOMPARE(out.failure<AuthException>()->code(), QString("refresh_rejected"));
        // Same token in the store: no second attempt.
        QCOMPARE(f.backend().hits("/v1/auth/refresh"), 1);
    }

    void withoutSession()
    {
        SignInFixture f;
        f.start();
        const auto out = run(meWith(*f.account, std::make_shared<QStringList>()));
        const auto failure = out.failure<AuthException>();
        QVERIFY(failure);
        QCOMPARE(failure->code(), QString("not_logged_in"));
        QCOMPARE(failure->status(), 401);
        QCOMPARE(f.backend().requests().size(), 0);
    }

    // A refresh under way when its session ends stops then, and neither
    // stores nor installs tokens.
    void lateRefreshIsDropped_data()
    {
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("signed out meanwhile") << false;
        QTest::newRow("signed in anew meanwhile") << true;
    }
    void lateRefreshIsDropped()
    {
        QFETCH(bool, signInAgain);
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        // The sign-out's backend call must not revoke the session, so the
        // held refresh really succeeds.
        f.backend().setFault("/v1/auth/logout", Fault::reply(204));
        f.backend().setFault("/v1/auth/refresh", Fault::delay(400).once());
        f.expireIn(20);

        const auto call = launch(meWith(*f.account, std::make_shared<QStringList>()));
        QTRY_COMPARE(f.backend().hits("/v1/auth/refresh"), 1);

        f.account->logout();
        QVERIFY(!f.account->session());
        std::optional<Session> second;
        if (signInAgain) {
            f.backend().clearFault("/v1/auth/refresh");
            QVERIFY(run(f.account->login(BackendFixture::kDemoEmail, "en", BackendFixture::kDemoPassword)).ok());
            second = f.account->session();
            QVERIFY(second);
        }
        QTRY_VERIFY_WITH_TIMEOUT(call->finished, 3000);
        // Stopped with its session: the stand-in never answered it.
        const auto refreshes = f.backend().requestsTo("/v1/auth/refresh");
        QVERIFY(!refreshes.isEmpty());
        QCOMPARE(refreshes.first().status, 0);
        QTRY_COMPARE(f.backend().openRequests(), 0);

        QCOMPARE(call->failure<AuthException>()->code(), QString("not_logged_in"));
        if (signInAgain) {
            QCOMPARE(f.account->session()->accessToken, second->accessToken);
            QCOMPARE(f.secret(SessionStorage::kAccessTokenKey), std::optional(second->accessToken));
        } else {
            QVERIFY(!f.account->session());
            QVERIFY(!f.secret(SessionStorage::kAccessTokenKey));
            QVERIFY(!f.secret(SessionStorage::kRefreshTokenKey));
            // And a fresh start finds nothing.
            f.backend().stop();
            QVERIFY(!f.start().session());
        }
    }

    // A call begun under one account whose 401 arrives after that account
    // signed out and the next one signed in is not refreshed and repeated
    // under the next account's token: it fails with "not_logged_in".
    void retryAfterASessionChangeIsRefused()
    {
        SignInFixture f;
        f.start();
        QVERIFY(f.login());
        const QString first = f.account->session()->accessToken;
        Fault late;
        late.method = "GET";
        late.headDelayMs = 400;
        late.status = 401;
        late.body = R"({"error":"unauthorized"})";
        late.times = 1;
        f.backend().setFault("/v1/me", late);

        auto tokens = std::make_shared<QStringList>();
        const auto call = launch(meWith(*f.account, tokens));
        QTRY_COMPARE(f.backend().hits("/v1/me"), 1);

        f.account->logout();
        QVERIFY(run(f.account->login("trial@tarvex.test", "en", "tarvex-trial-2026")).ok());
        const QString next = f.account->session()->accessToken;
        QVERIFY(next != first);
        const int refreshesBefore = f.backend().hits("/v1/auth/refresh");
        QTRY_VERIFY_WITH_TIMEOUT(call->finished, 3000);

        QCOMPARE(call->failure<AuthException>()->code(), QString("not_logged_in"));
        QCOMPARE(*tokens, QStringList{first});
        QCOMPARE(f.backend().hits("/v1/auth/refresh"), refreshesBefore);
        // The profile under the next account's token was asked for once: by its own sign-in.
        QTest::qWait(50);
        int underNext = 0;
        for (const RecordedRequest& r : f.backend().requestsTo("/v1/me"))
            underNext += headerValue(r.headers, "Authorization") == "Bearer " + next.toUtf8() ? 1 : 0;
        QCOMPARE(underNext, 1);
        QCOMPARE(*tokens, QStringList{first});
    }
};

QTEST_GUILESS_MAIN(AccountTokensTest)
#include "AccountTokensTest.moc"
