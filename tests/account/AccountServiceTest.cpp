// The account endpoints of AccountService against the stand-in backend:
// paths, headers, bodies, the special statuses and the parsed replies.

#include "backend/AccountService.h"
#include "backend/BackendErrors.h"
#include "fixtures/BackendFixture.h"

#include <QTest>

using namespace tarvex;
using namespace tarvex::standin;
using tarvex::test::BackendFixture;
using tarvex::test::run;

class AccountServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendFixture> server;
    std::shared_ptr<AccountService> service;
    QString token;

    StandinBackend& backend() { return server->backend; }
    Account& demo() { return *backend().state().accountByEmail(BackendFixture::kDemoEmail); }

private slots:
    // Qt Test calls this before each test function and again for each data row. A failed check
    // here keeps that test from running, so the tests can rely on a ready server and a token that
    // isn't empty.
    void init()
    {
        server = std::make_unique<BackendFixture>();
        QVERIFY(server->ready());
        service = AccountService::create(backend().apiBaseUrl(), {});
        token = backend().signIn(BackendFixture::kDemoEmail).accessToken;
        QVERIFY(!token.isEmpty());
    }
    void cleanup()
    {
        // The service goes first because it was built on the URL of the server released next.
        service.reset();
        server.reset();
    }

    void locationsArePublic()
    {
        const auto out = run(service->getLocations());
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        const auto requests = backend().requestsTo("/v1/locations", "GET");
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].header("Authorization").isEmpty());
        QVERIFY(requests[0].header("Content-Type").isEmpty());
        QVERIFY(!requests[0].header("User-Agent").isEmpty());
        const QList<LocationCountry>& countries = *out.value;
        QVERIFY(!countries.isEmpty());
        // The flag turns true only if a single city meets all three conditions: listed under DE,
        // named Frankfurt and holding two servers. Matches spread over different cities don't
        // count.
        bool frankfurt = false;
        for (const LocationCountry& c : countries)
            for (const LocationCity& city : c.cities)
                frankfurt |= c.code == "DE" && city.name == "Frankfurt" && city.servers.size() == 2;
        QVERIFY(frankfurt);
    }

    // The counterpart of locationsArePublic: a call that takes a token sends it as a Bearer value,
    // and sends the JSON content type even though it is a GET.
    void authorisedHeaders()
    {
        QVERIFY(run(service->getMe(token)).ok());
        const auto requests = backend().requestsTo("/v1/me", "GET");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
    }

    // Each id holds characters with a meaning in a URL. Sent raw, "dev/../sessions" would split
    // into several segments and could resolve to another path, "?" would start a query, and the
    // "%2F" in the last row could be decoded to a slash.
    void idIsOneEncodedSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("slash") << "dev/../sessions";
        QTest::newRow("query and blank") << "a?b c#d";
        QTest::newRow("plus and percent") << "x+y%2F";
    }
    void idIsOneEncodedSegment()
    {
        QFETCH(QString, id);
        Device device;
        device.id = id;
        device.name = "odd";
        // The device has to exist in the account, or the delete would have nothing to remove. Its
        // later absence shows that the backend decoded the segment back to the very same id.
        demo().devices.append(device);
        const auto out = run(service->deleteDevice(token, id));
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        const auto requests = backend().requestsTo("/v1/me/devices/:id", "DELETE");
        QCOMPARE(requests.size(), 1);
        // The lookup above goes by route pattern, while path holds the raw text sent. For "x+y%2F"
        // that ends in "x%2By%252F": the percent sign itself is encoded, so one decoding gives the
        // id back.
        QCOMPARE(requests[0].path, "/api/v1/me/devices/" + QUrl::toPercentEncoding(id));
        for (const Device& d : demo().devices)
            QVERIFY(d.id != id);
    }

    void accountReads()
    {
        const auto me = run(service->getMe(token));
        QVERIFY2(me.ok(), qPrintable(me.describe()));
        QCOMPARE(me.value->accountId, QString("acc_demo"));
        QCOMPARE(me.value->accountNumber, QString::fromLatin1(BackendFixture::kDemoAccountNumber));
        QVERIFY(me.value->hasPassword && me.value->hasPassphrase && !me.value->accessLapsed());

        const auto sub = run(service->getSubscription(token));
        QVERIFY2(sub.ok(), qPrintable(sub.describe()));
        // A successful call can still carry no subscription, so the inner value is checked before
        // the next line dereferences it.
        QVERIFY(*sub.value);
        QCOMPARE((*sub.value)->status, QString("active"));

        const auto payments = run(service->listPayments(token));
        QVERIFY(payments.ok());
        QCOMPARE(payments.value->size(), 2);
        QCOMPARE(payments.value->at(0).amountCents, 499);

        const auto sessions = run(service->listSessions(token));
        QVERIFY(sessions.ok());
        QCOMPARE(sessions.value->size(), 1);

        const auto referrals = run(service->getReferrals(token));
        QVERIFY(referrals.ok());
        QCOMPARE(referrals.value->referralCode, QString("DEMO-7Q2K"));
        QCOMPARE(referrals.value->invited.size(), 2);

        const auto rows = run(service->getUsageByNode(token, "30d"));
        QVERIFY2(rows.ok(), qPrintable(rows.describe()));  // one row has an empty last_seen
        QCOMPARE(rows.value->size(), 3);

        const auto usage = run(service->getUsage(token, "30d"));
        QVERIFY(usage.ok());
        QCOMPARE(usage.value->period, QString("30d"));
        QCOMPARE(usage.value->series.size(), 30);
        QVERIFY(usage.value->quotaRemaining >= 0);
    }

    void periodIsQueryEncoded()
    {
        // Sent raw, the "&" would start a second period parameter. Encoded, the whole text stays
        // one value, which the backend refuses with 400. The blank becomes %20 and the plus %2B,
        // so the two can't be confused.
        const auto out = run(service->getUsage(token, "7d&period=1d +"));
        QVERIFY2(out.failure<ApiException>(), qPrintable(out.describe()));
        QCOMPARE(out.failure<ApiException>()->status(), 400);
        const auto requests = backend().requestsTo("/v1/me/usage", "GET");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].query, QByteArray("period=7d%26period%3D1d%20%2B"));
    }

    // Every row gets the same "boom" body, so the expected message shows who chose the text. A
    // status with a meaning for that call yields a fixed code, and the others yield "HTTP", the
    // status and the body. The same 409 reads promo_already_used, email_taken or last_auth_method
    // depending on the call.
    void specialStatuses_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("promo 400") << "promo" << "/v1/me/promo/redeem" << 400 << "promo_invalid";
        QTest::newRow("promo 404") << "promo" << "/v1/me/promo/redeem" << 404 << "promo_not_found";
        QTest::newRow("promo 409") << "promo" << "/v1/me/promo/redeem" << 409 << "promo_already_used";
        QTest::newRow("promo 410") << "promo" << "/v1/me/promo/redeem" << 410 << "promo_unavailable";
        QTest::newRow("promo 500") << "promo" << "/v1/me/promo/redeem" << 500 << "HTTP 500: {\"error\":\"boom\"}";
        QTest::newRow("attach e-mail 409") << "attachEmail" << "/v1/me/auth/email" << 409 << "email_taken";
        QTest::newRow("detach e-mail 409") << "detachEmail" << "/v1/me/auth/email" << 409 << "last_auth_method";
        QTest::newRow("detach passphrase 409") << "detachPassphrase" << "/v1/me/auth/passphrase" << 409 << "last_auth_method";
        QTest::newRow("devices 401") << "devices" << "/v1/me/devices" << 401 << "HTTP 401: {\"error\":\"boom\"}";
    }
    void specialStatuses()
    {
        QFETCH(QString, op);
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(QString, message);
        backend().setFault(route, Fault::reply(status, R"({"error":"boom"})"));
        // Holds its own copy of the failure, as the outcome it is taken from is a temporary. It
        // stays empty if the call succeeds, which the check after the branches catches.
        std::optional<ApiException> failure;
        // The op text from the data row picks the call. Any text without a branch falls through to
        // listDevices, so a new op needs its own branch here.
        if (op == "promo")
            failure = run(service->redeemPromo(token, "WELCOME")).failure<ApiException>();
        else if (op == "attachEmail")
            failure = run(service->attachEmail(token, "new@tarvex.test", "long-enough-1")).failure<ApiException>();
        else if (op == "detachEmail")
            failure = run(service->detachEmail(token)).failure<ApiException>();
        else if (op == "detachPassphrase")
            failure = run(service->detachPassphrase(token)).failure<ApiException>();
        else
            failure = run(service->listDevices(token)).failure<ApiException>();
        QVERIFY(failure);
        QCOMPARE(failure->status(), status);
        QCOMPARE(failure->message(), message);
    }

    void emailAndPassphrase()
    {
        const auto taken = run(service->attachEmail(token, "trial@tarvex.test", "long-enough-1"));
        QCOMPARE(taken.failure<ApiException>()->message(), QString("email_taken"));
        const auto requests = backend().requestsTo("/v1/me/auth/email", "POST");
        QCOMPARE(requests.last().json().dump(), std::string(R"({"email":"trial@tarvex.test","password":"long-enough-1"})"));

        const auto phrase = run(service->attachPassphrase(token));
        QVERIFY2(phrase.ok(), qPrintable(phrase.describe()));
        // The service posts an empty passphrase and returns the one from the reply, which must be
        // the one the account now holds.
        QCOMPARE(*phrase.value, demo().passphrase);
        QCOMPARE(backend().requestsTo("/v1/me/auth/passphrase", "POST").last().json().dump(),
                 std::string(R"({"passphrase":""})"));
        QVERIFY(run(service->detachPassphrase(token)).ok());
        QVERIFY(demo().passphrase.isEmpty());
    }

    void passphraseMissingInReply()
    {
        // Limited to POST, the method attachPassphrase uses. A null passphrase must not fail the
        // call; it comes back as an empty string. QCOMPARE treats null and empty QStrings as
        // equal, so the check doesn't tell them apart.
        backend().setFault("/v1/me/auth/passphrase", Fault::reply(200, R"({"passphrase":null})").onMethod("POST"));
        const auto phrase = run(service->attachPassphrase(token));
        QVERIFY(phrase.ok());
        QCOMPARE(*phrase.value, QString());
    }

    void policyRoundTrip()
    {
        const Json overlay = Json::parse(R"([{"type":"domain_suffix","value":"intra.example","action":"bypass"}])");
        QVERIFY(run(service->updatePolicy(token, true, overlay, "strict")).ok());
        const auto put = backend().requestsTo("/v1/me/policy", "PUT");
        QCOMPARE(put.size(), 1);
        // Compared as text, so the key order counts too, and an extra key would fail the test. The
        // overlay must go out as a nested array, not as a quoted string.
        QCOMPARE(QByteArray::fromStdString(put[0].json().dump()),
                 QByteArray(R"({"override_profile":"strict","disabled":true,"overlay":[{"type":"domain_suffix","value":"intra.example","action":"bypass"}]})"));
        const auto policy = run(service->getPolicy(token));
        QVERIFY(policy.ok());
        QVERIFY((*policy.value)["overlay"] == overlay);
        QVERIFY((*policy.value)["disabled"] == Json(true));
    }

    // Two kinds of bad reply are kept apart: valid JSON of the wrong shape gives TypeFailure, and
    // a body that isn't JSON gives FormatFailure. The second fault set on a route takes over from
    // the first.
    void replyThatIsNotAnObject()
    {
        backend().setFault("/v1/me", Fault::reply(200, "[1,2]"));
        QVERIFY(run(service->getMe(token)).failure<TypeFailure>());
        backend().setFault("/v1/me", Fault::nonJson());
        QVERIFY(run(service->getMe(token)).failure<FormatFailure>());
        // The catalogue is read on a worker: its failures still reach the caller as they are.
        backend().setFault("/v1/locations", Fault::reply(200, "[1,2]"));
        QVERIFY(run(service->getLocations()).failure<TypeFailure>());
        backend().setFault("/v1/locations", Fault::nonJson());
        QVERIFY(run(service->getLocations()).failure<FormatFailure>());
    }
};

// Runs the tests under a QCoreApplication without a GUI. The moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(AccountServiceTest)
#include "AccountServiceTest.moc"
