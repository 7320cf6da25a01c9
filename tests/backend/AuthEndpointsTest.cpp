// The sign-in endpoints of AccountService against the stand-in backend: the
// bodies, the status tables, the records and the QR sign-in.

#include "backend/AccountService.h"
#include "backend/BackendErrors.h"
#include "backend/FailoverHttpClient.h"
#include "fakes/FakeClock.h"
#include "fixtures/BackendFixture.h"

#include <QTest>

#include <functional>

using namespace std::chrono_literals;
using namespace tarvex;
using namespace tarvex::standin;
using tarvex::test::BackendFixture;
using tarvex::test::FakeClock;
using tarvex::test::Outcome;
using tarvex::test::run;

namespace {

// The identity is fixed so that requests can be compared. Only the system version varies, because
// an empty one changes which keys are sent.
DeviceIdentity device(QString os = QStringLiteral("Windows 11 Pro"))
{
    DeviceIdentity d;
    d.deviceId = QStringLiteral("6f1c2d7e-0000-4000-8000-000000000001");
    d.hwIdKind = QStringLiteral("cookie");
    d.osVersion = std::move(os);
    d.appVersion = QStringLiteral("0.1.19+b4a4e67");
    d.deviceModel = QStringLiteral("DESKTOP-TEST");
    return d;
}

// Keys come in iteration order, and the tests compare that order. Json must therefore keep the
// order of insertion: with sorted keys, "device_label" would come before "email" and the
// comparisons would fail.
std::vector<std::string> keysOf(const Json& obj)
{
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Empty parts are skipped, so an extra space where two key lists are joined does no harm.
std::vector<std::string> split(const QString& keys)
{
    std::vector<std::string> out;
    for (const QString& k : keys.split(' ', Qt::SkipEmptyParts))
        out.push_back(k.toStdString());
    return out;
}

// The sign-in operations by name, for tables. Every call ends in nothing
// but its failure, which is what the tables look at.
using Op = std::function<QCoro::Task<void>(AccountService&)>;
// Gives operations with different results one common type. The task is taken by value so that the
// coroutine frame owns it across the wait, and a failure thrown inside it passes through co_await
// to the caller.
template<typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The lambdas hold their own copy of the device, which lives as long as the returned Op. In
// run(operation(op)(*service)) that temporary lasts until run has returned. An unknown name yields
// an empty function, and calling that throws std::bad_function_call.
Op operation(const QString& name)
{
    const DeviceIdentity d = device();
    if (name == "login")
        return [d](AccountService& s) { return discard(s.login(d, "demo@tarvex.test", "en", "tarvex-demo-2026")); };
    if (name == "register")
        return [d](AccountService& s) { return discard(s.registerAccount(d, "new@tarvex.test", "ru", "long-enough-1")); };
    if (name == "google")
        return [d](AccountService& s) { return discard(s.oauthGoogle(d, "id-token", "")); };
    if (name == "passphraseSignup")
        return [d](AccountService& s) { return discard(s.passphraseSignup(d, "fa")); };
    if (name == "passphraseLogin")
        return [d](AccountService& s) { return discard(s.passphraseLogin("4821773019560042", d, "zh", "amber birch")); };
    if (name == "refresh")
        return [](AccountService& s) { return discard(s.refresh("rt_unknown")); };
    if (name == "qrStart")
        return [](AccountService& s) { return discard(s.qrStart()); };
    // qrApprove already returns a task without a value, so it needs no discard.
    if (name == "qrApprove")
        return [](AccountService& s) { return s.qrApprove("at_x", "Windows (via QR)", "nonce"); };
    if (name == "webHandoff")
        return [](AccountService& s) { return discard(s.createWebHandoff("at_x", "/app/billing")); };
    return {};
}

// Uses the same names as operation(), and the two must be extended together. An unknown name gives
// an empty route, for which no fault or request would match.
QString routeOf(const QString& name)
{
    static const QHash<QString, QString> routes{
        {"login", "/v1/auth/login"},
        {"register", "/v1/auth/register"},
        {"google", "/v1/auth/oauth/google"},
        {"passphraseSignup", "/v1/auth/passphrase/signup"},
        {"passphraseLogin", "/v1/auth/passphrase/login"},
        {"refresh", "/v1/auth/refresh"},
        {"qrStart", "/v1/auth/qr/start"},
        {"qrApprove", "/v1/auth/qr/approve"},
        {"webHandoff", "/v1/auth/web-handoff"},
    };
    return routes.value(name);
}

// The code of an AuthException outcome, or what happened instead.
template<typename T>
QString authCode(const Outcome<T>& outcome)
{
    // When another failure or a success arrives, its description becomes the returned text, so a
    // failing QCOMPARE prints what really happened in place of a bare mismatch.
    const auto e = outcome.template failure<AuthException>();
    return e ? e->code() : QStringLiteral("not an AuthException: ") + outcome.describe();
}

template<typename T>
QString apiMessage(const Outcome<T>& outcome)
{
    const auto e = outcome.template failure<ApiException>();
    return e ? e->message() : QStringLiteral("not an ApiException: ") + outcome.describe();
}

} // namespace

class AuthEndpointsTest : public QObject {
    Q_OBJECT

    FakeClock clock_;

    // The service gets a bare pointer to clock_, which outlives it because the clock belongs to
    // the test object. The empty list of further addresses means no failover, so each call has a
    // single target.
    std::shared_ptr<AccountService> serviceFor(const BackendFixture& h)
    {
        AccountService::Options options;
        options.headLimit = 3s;
        options.clock = &clock_;
        return AccountService::create(h.backend.apiBaseUrl(), {}, options);
    }

private Q_SLOTS:
    // A proxy configured on the machine would otherwise come between the tests and the backend
    // they start.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void construction()
    {
        QVERIFY(!AccountService::create("https://api.example.test/api", {})->failover());
        // Blank entries do not count as addresses, so a list made only of them behaves like an
        // empty one.
        QVERIFY(!AccountService::create("https://api.example.test/api", {" ", ""})->failover());
        const auto service = AccountService::create("https://api.example.test/api", {" ", "https://f.example.test"});
        QVERIFY(service->failover());
        // The main address comes first among the candidates, and the blank entry is gone.
        QCOMPARE(service->failover()->candidates(), (QStringList{"https://api.example.test/api", "https://f.example.test"}));
        QCOMPARE(service->baseUrl(), QStringLiteral("https://api.example.test/api"));
    }

    // Body keys in the order of the table, then the device fields; plain
    // headers, no token.
    void signInBodies_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("keys");
        // Starts with a space because it is appended directly to the last key of each row.
        const QString dev = QStringLiteral(" device_id platform hw_id_kind os_version app_version device_model");
        QTest::newRow("login") << "login" << "email password device_label language" + dev;
        QTest::newRow("register") << "register" << "email password device_label language referral_code" + dev;
        QTest::newRow("google") << "google" << "id_token device_label language referral_code" + dev;
        QTest::newRow("passphrase signup") << "passphraseSignup" << "passphrase device_label language referral_code" + dev;
        QTest::newRow("passphrase login") << "passphraseLogin" << "account_number passphrase device_label language" + dev;
    }
    void signInBodies()
    {
        QFETCH(QString, op);
        QFETCH(QString, keys);
        BackendFixture h;
        auto service = serviceFor(h);
        // The outcome is ignored on purpose: some of these sign-ins are refused by the backend,
        // but the request has been recorded by then.
        run(operation(op)(*service));
        const auto sent = h.backend.requestsTo(routeOf(op));
        // Exactly one request also shows that a refused sign-in is not sent a second time.
        QCOMPARE(sent.size(), 1);
        const Json body = sent.first().json();
        QCOMPARE(keysOf(body), split(keys));
        QCOMPARE(body["device_label"].get<std::string>(), std::string("Windows"));
        QCOMPARE(body["platform"].get<std::string>(), std::string("windows"));
        // Both login forms carry no referral code, so the key is looked up first. Where it exists
        // it is sent as an empty string and not left out.
        if (body.contains("referral_code"))
            QCOMPARE(body["referral_code"].get<std::string>(), std::string());
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        // Signing in happens before there is a session, so no token may go along.
        QVERIFY(sent.first().header("Authorization").isEmpty());
    }

    void emptyDeviceFieldsAreLeftOut()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        // Both optional device fields are emptied here, one through a null string and one through
        // clear(), and both keys must vanish from the body.
        DeviceIdentity d = device(QString());
        d.deviceModel.clear();
        run(service->login(d, BackendFixture::kDemoEmail, "", BackendFixture::kDemoPassword));
        const Json body = h.backend.requestsTo("/v1/auth/login").first().json();
        QCOMPARE(keysOf(body), split("email password device_label language device_id platform hw_id_kind app_version"));
        // Leaving out empty values applies to the device fields only. An empty language is still
        // sent as an empty string.
        QCOMPARE(body["language"].get<std::string>(), std::string());
    }

    // Each special status in its table, and the generic failure.
    void statusTables_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("auth");      // AuthException, else ApiException
        QTest::addColumn<QString>("text");   // code, or message
        // Converts each argument to the exact type of its column. Qt Test checks these types, and
        // a bare character literal would be stored as a QString, which does not fit the QByteArray
        // column.
        auto row = [](const char* name, const char* op, int status, const char* body, bool auth, QString text) {
            QTest::newRow(name) << QString(op) << status << QByteArray(body) << auth << text;
        };
        row("login 401", "login", 401, "{}", true, "invalid_credentials");
        row("login 403", "login", 403, "{}", true, "device_limit_reached");
        // A status without an entry of its own becomes an ApiException whose message joins the
        // status and the body, here "HTTP 500: oops".
        row("login 500", "login", 500, "oops", false, "HTTP 500: oops");
        row("register 409", "register", 409, "{}", true, "email_taken");
        // Both 400 rows have the same status, so only the message in the body decides: one that
        // speaks of the password gives weak_password, another gives invalid_input.
        row("register 400 Password", "register", 400, R"({"message":"Password too short"})", true, "weak_password");
        row("register 400 other", "register", 400, R"({"message":"bad e-mail"})", true, "invalid_input");
        row("register 403", "register", 403, "{}", true, "device_limit_reached");
        row("register 500", "register", 500, "internal error", false, "HTTP 500: internal error");
        row("google 401", "google", 401, "{}", true, "invalid_credentials");
        row("google 403", "google", 403, "{}", true, "device_limit_reached");
        // Among the sign-in calls in this table, only Google has a meaning of its own for 503.
        row("google 503", "google", 503, "{}", true, "google_signin_unavailable");
        row("signup 403", "passphraseSignup", 403, "{}", true, "device_limit_reached");
        // The passphrase sign-up has no special entry for 429 and shows the generic text, while
        // the QR calls below do map that status.
        row("signup 429", "passphraseSignup", 429, "slow down", false, "HTTP 429: slow down");
        row("passphrase login 401", "passphraseLogin", 401, "{}", true, "invalid_credentials");
        row("passphrase login 403", "passphraseLogin", 403, "{}", true, "device_limit_reached");
        row("refresh 401", "refresh", 401, "{}", true, "refresh_rejected");
        // 403 means the device limit when signing in, but a refresh treats it as a generic
        // failure. Only 401 tells that the refresh token was rejected.
        row("refresh 403", "refresh", 403, "no", false, "HTTP 403: no");
        // The QR codes travel as the message of an ApiException, without the "HTTP 429: " prefix
        // that the generic failure has.
        row("qr start 429", "qrStart", 429, "{}", false, "qr_start_rate_limited");
        row("qr start 404", "qrStart", 404, "{}", false, "qr_not_supported");
        row("qr approve 409", "qrApprove", 409, "{}", false, "qr_nonce_used");
        row("qr approve 410", "qrApprove", 410, "{}", false, "qr_nonce_expired");
        row("qr approve 429", "qrApprove", 429, "{}", false, "qr_approve_rate_limited");
        row("qr approve 401", "qrApprove", 401, "unauthorized", false, "HTTP 401: unauthorized");
        row("hand-off 502", "webHandoff", 502, "gateway", false, "HTTP 502: gateway");
    }
    void statusTables()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, auth);
        QFETCH(QString, text);
        BackendFixture h;
        // The fault has to be in place before the call starts. It replaces the reply on that route
        // only.
        h.backend.setFault(routeOf(op), Fault::reply(status, body));
        auto service = serviceFor(h);
        const auto outcome = run(operation(op)(*service));
        if (auth) {
            const auto e = outcome.template failure<AuthException>();
            QVERIFY2(e, qPrintable(outcome.describe()));
            QCOMPARE(e->code(), text);
            QCOMPARE(e->status(), status);
            // For a taken address this reads "AuthException(email_taken, 409)".
            QCOMPARE(e->toString(), "AuthException(" + text + ", " + QString::number(status) + ")");
        } else {
            const auto e = outcome.template failure<ApiException>();
            QVERIFY2(e, qPrintable(outcome.describe()));
            QCOMPARE(e->message(), text);
            QCOMPARE(e->status(), status);
            // The status appears twice in the generic case, as in "ApiException(500): HTTP 500:
            // oops", because the message already contains it.
            QCOMPARE(e->toString(), "ApiException(" + QString::number(status) + "): " + text);
        }
    }

    // The body of a failure is decoded by its charset.
    void failureBodyCharset_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("json without charset is UTF-8") << QByteArray("application/json") << QByteArray("\"caf\xc3\xa9\"")
                                                       << QStringLiteral("\"café\"");
        // The single byte E9 is the accented letter in Latin-1 but not valid UTF-8 on its own, so
        // the right text proves which decoding was chosen.
        QTest::newRow("other type without charset is Latin-1") << QByteArray("text/plain") << QByteArray("caf\xe9")
                                                               << QStringLiteral("café");
        // Here the letter takes the two bytes C3 A9. Read as Latin-1 they would come out as two
        // characters, so the charset in the header must win over the default for text.
        QTest::newRow("charset given") << QByteArray("text/plain; charset=utf-8") << QByteArray("caf\xc3\xa9")
                                       << QStringLiteral("café");
    }
    void failureBodyCharset()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        BackendFixture h;
        // 500 has no special meaning for login, so the decoded body ends up in the message, where
        // it can be compared.
        h.backend.setFault("/v1/auth/login", Fault::reply(500, bytes, type));
        auto service = serviceFor(h);
        const auto e = run(service->login(device(), "a@b.test", "en", "x")).failure<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), "HTTP 500: " + text);
    }

    // Sign-in for real against the stand-in's accounts.
    void realSignIn()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        const auto ok = run(service->login(device(), BackendFixture::kDemoEmail, "en", BackendFixture::kDemoPassword));
        QVERIFY2(ok.ok(), qPrintable(ok.describe()));
        QVERIFY(ok.value->accessToken.startsWith("at_"));
        QVERIFY(ok.value->refreshToken.startsWith("rt_"));
        // The expiry is the clock's time plus the lifetime: 900 s gives 900000 ms. The match can
        // be exact because the service reads the same fake clock through its options.
        QCOMPARE(ok.value->expiresAt.toMSecsSinceEpoch(), clock_.wallMs() + 900000);

        QCOMPARE(authCode(run(service->login(device(), BackendFixture::kDemoEmail, "en", "wrong"))),
                 QStringLiteral("invalid_credentials"));

        QVERIFY(run(service->registerAccount(device(), "fresh@tarvex.test", "en", "long-enough-1")).ok());
        // The same address a second time. The first registration must have succeeded, or this
        // would not be a duplicate.
        QCOMPARE(authCode(run(service->registerAccount(device(), "fresh@tarvex.test", "en", "long-enough-1"))),
                 QStringLiteral("email_taken"));
        // The address is new, so the short password is the only reason left for the refusal.
        QCOMPARE(authCode(run(service->registerAccount(device(), "other@tarvex.test", "en", "short"))),
                 QStringLiteral("weak_password"));
        QCOMPARE(authCode(run(service->registerAccount(device(), "not-an-address", "en", "long-enough-1"))),
                 QStringLiteral("invalid_input"));

        // The trial account takes one device.
        DeviceIdentity second = device();
        // Only the id differs from the first device, which is enough to count as another one.
        second.deviceId = QStringLiteral("another-device");
        // This sign-in takes the one place of the account and must come before the attempt by the
        // second device.
        QVERIFY(run(service->login(device(), "trial@tarvex.test", "en", "tarvex-trial-2026")).ok());
        const auto limit = run(service->login(second, "trial@tarvex.test", "en", "tarvex-trial-2026")).failure<AuthException>();
        QVERIFY(limit);
        QCOMPARE(limit->code(), QStringLiteral("device_limit_reached"));
        QCOMPARE(limit->status(), 403);
    }

    void passphraseAccount()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        const auto created = run(service->passphraseSignup(device(), "en"));
        QVERIFY2(created.ok(), qPrintable(created.describe()));
        QVERIFY(!created.value->accountNumber.isEmpty());
        QVERIFY(!created.value->passphrase.isEmpty());
        QVERIFY(!created.value->session.accessToken.isEmpty());
        // The account number and passphrase exist only in the sign-up reply, so signing in with
        // them shows that both were handed over unaltered.
        const auto again = run(service->passphraseLogin(created.value->accountNumber, device(), "en", created.value->passphrase));
        QVERIFY2(again.ok(), qPrintable(again.describe()));
        QCOMPARE(authCode(run(service->passphraseLogin(created.value->accountNumber, device(), "en", "wrong words"))),
                 QStringLiteral("invalid_credentials"));
    }

    // Refresh rotates the refresh token: the old one is then rejected.
    void refreshRotation()
    {
        BackendFixture h;
        // A lifetime other than the usual 900 s shows that the expiry comes from the reply: 120 s
        // gives 120000 ms.
        h.backend.setAccessTokenLifetime(120);
        auto service = serviceFor(h);
        // Takes a session directly from the backend, so this test does not depend on the login
        // call of the service.
        const auto first = h.backend.signIn(BackendFixture::kDemoEmail);
        const auto next = run(service->refresh(first.refreshToken));
        QVERIFY2(next.ok(), qPrintable(next.describe()));
        QCOMPARE(next.value->expiresAt.toMSecsSinceEpoch(), clock_.wallMs() + 120000);
        QVERIFY(next.value->refreshToken != first.refreshToken);
        const auto old = run(service->refresh(first.refreshToken)).failure<AuthException>();
        QVERIFY(old);
        QCOMPARE(old->code(), QStringLiteral("refresh_rejected"));
        // The attempt with the old token must not harm the new one, which is why this refresh
        // comes last.
        QVERIFY(run(service->refresh(next.value->refreshToken)).ok());
    }

    void tokenReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("lifetime");   // seconds; -1: type failure, -2: format failure
        // Without expires_in a lifetime of 900 s is assumed.
        QTest::newRow("no expires_in") << QByteArray(R"({"access_token":"a","refresh_token":"r"})") << 900;
        QTest::newRow("integer") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":3600})") << 3600;
        // A fraction is cut and not rounded: 3600.9 becomes 3600, not 3601.
        QTest::newRow("fraction cut") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":3600.9})") << 3600;
        // A number written as text is not parsed. It counts as missing and gives 900, unlike the
        // tokens, whose wrong type is a failure.
        QTest::newRow("text ignored") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":"3600"})") << 900;
        QTest::newRow("null ignored") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":null})") << 900;
        // Both tokens are required, so a valid expires_in does not rescue a reply that lacks one
        // of them.
        QTest::newRow("no refresh_token") << QByteArray(R"({"access_token":"a","expires_in":60})") << -1;
        QTest::newRow("token not text") << QByteArray(R"({"access_token":1,"refresh_token":"r"})") << -1;
        QTest::newRow("not an object") << QByteArray(R"(["a","r"])") << -1;
        QTest::newRow("not JSON") << QByteArray("<html>") << -2;
    }
    void tokenReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, lifetime);
        BackendFixture h;
        h.backend.setFault("/v1/auth/refresh", Fault::reply(200, body));
        auto service = serviceFor(h);
        const auto got = run(service->refresh("rt"));
        if (lifetime == -1) {
            QVERIFY2(got.failure<TypeFailure>(), qPrintable(got.describe()));
        } else if (lifetime == -2) {
            QVERIFY2(got.failure<FormatFailure>(), qPrintable(got.describe()));
            // The failure must not repeat the reply, because the body of a token reply may hold
            // tokens.
            QVERIFY(!got.describe().contains("html"));
        } else {
            QVERIFY2(got.ok(), qPrintable(got.describe()));
            // The cast comes before the multiplication, so the milliseconds are computed in 64
            // bits.
            QCOMPARE(got.value->expiresAt.toMSecsSinceEpoch(), clock_.wallMs() + qint64(lifetime) * 1000);
        }
    }

    // Poll statuses as the stand-in gives them, and two it never does.
    void qrPoll()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        const auto start = run(service->qrStart());
        QVERIFY2(start.ok(), qPrintable(start.describe()));
        const QString nonce = start.value->nonce;
        QVERIFY(start.value->expiresAt.timeSpec() == Qt::UTC);
        // Approval has to come between two polls: the first sees Pending, the second receives the
        // session.
        QCOMPARE(run(service->qrPoll(nonce)).value->status, QrPollStatus::Pending);
        QVERIFY(h.backend.approveQr(nonce, BackendFixture::kDemoEmail));
        const auto approved = run(service->qrPoll(nonce));
        QCOMPARE(approved.value->status, QrPollStatus::Approved);
        QVERIFY(approved.value->session && !approved.value->session->accessToken.isEmpty());
        // The session is handed out once. A later poll with the same nonce finds it spent and
        // reports Expired.
        QCOMPARE(run(service->qrPoll(nonce)).value->status, QrPollStatus::Expired);

        // Each final state needs a nonce of its own, since the one above has already been used up.
        const QString rejected = run(service->qrStart()).value->nonce;
        h.backend.rejectQr(rejected);
        QCOMPARE(run(service->qrPoll(rejected)).value->status, QrPollStatus::Rejected);
        const QString expired = run(service->qrStart()).value->nonce;
        h.backend.expireQr(expired);
        QCOMPARE(run(service->qrPoll(expired)).value->status, QrPollStatus::Expired);

        // The nonce is spent by now and the backend would say Expired, so Pending can only come
        // from the 204 status. once() limits the fault to this single poll.
        h.backend.setFault("/v1/auth/qr/poll", Fault::reply(204).once());
        QCOMPARE(run(service->qrPoll(nonce)).value->status, QrPollStatus::Pending);
        // An unexpected status is a failure and not a poll status, so a caller can tell a broken
        // reply from an expired code.
        h.backend.setFault("/v1/auth/qr/poll", Fault::reply(404, "gone").once());
        const auto e = run(service->qrPoll(nonce)).failure<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("HTTP 404: gone"));
        QCOMPARE(e->status(), 404);
    }

    // A nonce with "+", "&", " " and "/" reaches the backend whole, and the
    // approval by a signed-in device hands its session to the poll.
    void qrNonceArrivesIntact()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        // Contains the characters that have a meaning of their own in a query string, and the
        // percent sign that starts an escape.
        const QString odd = QStringLiteral("a+b&c d/e=f?g%h");
        h.backend.setNextQrNonce(odd);
        QCOMPARE(run(service->qrStart()).value->nonce, odd);
        const auto poll = run(service->qrPoll(odd));
        QCOMPARE(poll.value->status, QrPollStatus::Pending);
        const RecordedRequest sent = h.backend.requestsTo("/v1/auth/qr/poll").last();
        // Each special character is escaped by its code: "+" becomes %2B, "&" %26, a space %20 and
        // "%" itself %25. A bare "+" is commonly read as a space and a bare "&" would end the
        // value, so the nonce would arrive changed.
        QCOMPARE(sent.query, QByteArray("nonce=a%2Bb%26c%20d%2Fe%3Df%3Fg%25h"));
        // The backend answers 202 for a nonce it knows and that still waits, so it has decoded the
        // value back to the original.
        QCOMPARE(sent.status, 202);

        const auto approver = h.backend.signIn(BackendFixture::kDemoEmail);
        const auto approve = run(service->qrApprove(approver.accessToken, "Windows (via QR)", odd));
        QVERIFY2(approve.ok(), qPrintable(approve.describe()));
        const RecordedRequest approval = h.backend.requestsTo("/v1/auth/qr/approve").last();
        // Unlike the sign-in calls, the approval acts for a signed-in account and must carry its
        // access token.
        QCOMPARE(approval.header("Authorization"), "Bearer " + approver.accessToken.toUtf8());
        QCOMPARE(keysOf(approval.json()), split("nonce device_label"));
        QCOMPARE(run(service->qrPoll(odd)).value->status, QrPollStatus::Approved);
        // A nonce can be approved once. The second attempt is refused even though it comes from
        // the same account.
        QCOMPARE(apiMessage(run(service->qrApprove(approver.accessToken, "Windows (via QR)", odd))),
                 QStringLiteral("qr_nonce_used"));
    }

    void qrStartRecord()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        // The fraction of the Unix time is cut: 1700000123.9 gives the second 1700000123, in UTC.
        h.backend.setFault("/v1/auth/qr/start", Fault::reply(200, R"({"nonce":"n","expires_at":1700000123.9,"ttl_seconds":120})").once());
        const auto start = run(service->qrStart());
        QVERIFY(start.ok());
        QCOMPARE(start.value->expiresAt, QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
        // ttl_seconds as text is a failure here, stricter than expires_in in the token replies,
        // where text is just ignored.
        h.backend.setFault("/v1/auth/qr/start", Fault::reply(200, R"({"nonce":"n","expires_at":1,"ttl_seconds":"120"})").once());
        QVERIFY(run(service->qrStart()).failure<TypeFailure>());
        // Neither expires_at nor ttl_seconds is present, and no default takes their place.
        h.backend.setFault("/v1/auth/qr/start", Fault::reply(200, R"({"nonce":"n"})").once());
        QVERIFY(run(service->qrStart()).failure<TypeFailure>());
    }

    void webHandoff()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        const auto handoff = run(service->createWebHandoff(tokens.accessToken, "/app/subscription"));
        QVERIFY2(handoff.ok(), qPrintable(handoff.describe()));
        // The link starts at the root address of the backend and not at the API address that the
        // service was created with.
        QVERIFY(handoff.value->handoffUrl.toString().startsWith(h.backend.rootBaseUrl() + "/handoff/"));
        QCOMPARE(keysOf(h.backend.requests().last().json()), split("return_to"));

        // A reply with nothing but a valid link is not accepted, so the record needs more than
        // handoff_url.
        h.backend.setFault("/v1/auth/web-handoff", Fault::reply(200, "{\"handoff_url\":\"https://web.example.test/h/1\"}"));
        QVERIFY(run(service->createWebHandoff(tokens.accessToken, "/app/billing")).failure<TypeFailure>());
    }

    void logoutNeverFails()
    {
        BackendFixture h;
        auto service = serviceFor(h);
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        QVERIFY(run(service->logout(tokens.refreshToken)).ok());
        // Proves that the logout reached the backend: the refresh token no longer works
        // afterwards.
        QCOMPARE(authCode(run(service->refresh(tokens.refreshToken))), QStringLiteral("refresh_rejected"));

        // Signing out must be possible whatever the backend does, so an error reply and, further
        // down, a stopped backend both still count as success.
        h.backend.setFault("/v1/auth/logout", Fault::reply(500, "boom"));
        QVERIFY(run(service->logout("rt")).ok());
        h.backend.stop();
        QVERIFY(run(service->logout("rt")).ok());
    }

    // A caller may drop the service while its calls run.
    void callOutlivesItsOwner()
    {
        BackendFixture h;
        // The delay keeps the request under way while the service is dropped. A prompt reply could
        // hide a use after destruction.
        h.backend.setFault("/v1/auth/login", Fault::delay(150));
        auto service = serviceFor(h);
        auto task = service->login(device(), BackendFixture::kDemoEmail, "en", BackendFixture::kDemoPassword);
        // Gives up the test's only reference. A QCoro task starts running when it is called, so
        // from here the running call must keep alive what it still needs.
        service.reset();
        const auto got = run(std::move(task));
        QVERIFY2(got.ok(), qPrintable(got.describe()));
    }

    void unreachableBackendIsATransportFailure()
    {
        BackendFixture h;
        // The address is read before the stop, so that the service points at a place where
        // something had been listening a moment ago.
        const QString base = h.backend.apiBaseUrl();
        h.backend.stop();
        auto service = AccountService::create(base, {});
        const auto got = run(service->login(device(), "a@b.test", "en", "secret-password"));
        const auto failure = got.failure<HttpFailure>();
        QVERIFY2(failure, qPrintable(got.describe()));
        // No reply came at all, so the failure is neither an ApiException nor an AuthException and
        // has no HTTP status to look at.
        QCOMPARE(failure->kind(), HttpFailure::Kind::Connection);
        // The description may end up in logs, so the password from the request body must not
        // appear in it.
        QVERIFY(!got.describe().contains("secret-password"));
    }
};

// Creates an application object without a GUI, whose event loop the network requests and the
// waiting in run() rely on.
QTEST_GUILESS_MAIN(AuthEndpointsTest)
#include "AuthEndpointsTest.moc"
