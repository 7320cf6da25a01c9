// The stand-in backend itself, spoken to with plain Qt networking: the HTTP
// details the client relies on (encoded paths, 204/304 heads, the event
// stream), the faults, the mounts, the tokens and the QR nonces.

#include "fixtures/BackendFixture.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace tarvex;
using namespace tarvex::standin;
using tarvex::test::BackendFixture;

namespace {

// What one call brought back. A status of 0 means no HTTP status line arrived, as with a dropped
// connection or a timeout; finished then tells the two apart, since a dropped connection still
// finishes the reply.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    bool finished = false;
    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
    // Parses without throwing: a body that is not JSON gives a discarded value, so a test can
    // check status and body text first without an exception getting in the way.
    Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }
};

// Sends one request and waits for its end in a local event loop, so that objects living in this
// thread, sockets included, go on getting their events meanwhile. If waitMs runs out, the answer
// comes back with finished false and whatever had arrived by then.
Answer call(QNetworkAccessManager& nam, const QByteArray& method, const QString& url, const QByteArray& body = {},
            QList<QPair<QByteArray, QByteArray>> headers = {}, int waitMs = 5000)
{
    // Tolerant mode encodes stray characters but leaves existing escapes alone, so a "%2F" written
    // by a test goes out as "%2F" and not as a slash.
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    for (const auto& [k, v] : headers)
        request.setRawHeader(k, v);
    // An empty body takes the overload without data, so these requests carry no content at all.
    QNetworkReply* reply = body.isEmpty() ? nam.sendCustomRequest(request, method) : nam.sendCustomRequest(request, method, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    Answer a;
    a.finished = done.wait(waitMs);
    // Everything is copied out before the abort below, because aborting sets the reply's own
    // error. A timed-out answer therefore keeps the state it had while still waiting.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    a.body = reply->readAll();
    a.headers = reply->rawHeaderPairs();
    if (!a.finished)
        reply->abort();
    // Deleted later rather than here, since the reply may still have events under way. Without
    // this, replies would pile up until the manager itself goes.
    reply->deleteLater();
    return a;
}

QByteArray bearer(const IssuedTokens& t)
{
    return "Bearer " + t.accessToken.toUtf8();
}

// The raw bytes of one exchange, read until `until` appears or the peer closes.
QByteArray rawExchange(quint16 port, const QByteArray& request, const QByteArray& until, int waitMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // This wait runs no event loop, yet it can succeed even with a server in the same thread, as
    // the system completes the handshake for a listening socket. The reading below does need the
    // event loop.
    if (!socket.waitForConnected(waitMs))
        return {};
    socket.write(request);
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Each pass waits at most 100 ms, so the total time and the connection state are looked at
    // again even if nothing arrives. The wait is skipped when bytes are already there, as their
    // readyRead may have been emitted before the spy existed.
    while (t.elapsed() < waitMs && !got.contains(until)) {
        QSignalSpy ready(&socket, &QIODevice::readyRead);
        if (socket.bytesAvailable() == 0)
            ready.wait(100);
        // Reads before looking at the state, so the last bytes sent ahead of a close are kept.
        got += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    // A little more, to see that nothing follows the head.
    QSignalSpy more(&socket, &QIODevice::readyRead);
    more.wait(150);
    got += socket.readAll();
    return got;
}

// What a sign-in sends about the device, beside the credentials.
Json deviceBody(const std::string& deviceId)
{
    return Json{{"device_label", "Windows"}, {"language", "en"}, {"device_id", deviceId},
                {"platform", "windows"}, {"hw_id_kind", "cookie"}};
}

} // namespace

// Each test builds its own backend, so faults, sessions, clock shifts and the request log do not
// carry over from one test or data row to the next. The rows of a test come from the function of
// the same name ending in _data.
class BackendStandinTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so that requests go straight to the loopback port whatever
    // proxy the machine has set.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // The README's demo account, by e-mail and by number and passphrase.
    void demoSeedSignsIn_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("credentials"); // key, value, key, value
        QTest::newRow("e-mail") << QStringLiteral("/v1/auth/login")
                                << QStringList{"email", "demo@tarvex.test", "password", "tarvex-demo-2026"};
        QTest::newRow("passphrase") << QStringLiteral("/v1/auth/passphrase/login")
                                    << QStringList{"account_number", "D3MQ-K7TX", "passphrase", "amber-birch-cedar-delta-ember"};
    }
    void demoSeedSignsIn()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, credentials);
        BackendFixture h;
        QVERIFY(h.ready());
        QNetworkAccessManager nam;
        Json body = deviceBody("d1");
        // Walks the list in pairs: four entries give i = 0 and i = 2. The bound i + 1 keeps the
        // value's index inside the list even if its length were odd.
        for (qsizetype i = 0; i + 1 < credentials.size(); i += 2)
            body[credentials[i].toStdString()] = credentials[i + 1].toStdString();
        const Answer a = call(nam, "POST", h.backend.apiBaseUrl() + route, QByteArray::fromStdString(body.dump()));
        QCOMPARE(a.status, 200);
        const Json j = a.json();
        QVERIFY(j["access_token"].is_string());
        QVERIFY(j["refresh_token"].is_string());
        // The access token lifetime in seconds when a test sets none;
        // refreshRotatesAndAccessExpires sets 60 and sees that number here instead.
        QCOMPARE(j["expires_in"].get<int>(), 900);
        const RecordedRequest& r = h.backend.requests().last();
        // The log keeps both forms: route is without the mount's prefix, path is as requested,
        // with "/api" in front. Faults and requestsTo() are keyed by the short form.
        QCOMPARE(r.route, route);
        QCOMPARE(r.path, "/api" + route.toUtf8());
        QVERIFY(r.underApi);
        QCOMPARE(r.status, 200);
    }

    // Every anonymous credential the stand-in holds or hands out has the
    // client's forms: a number the number field takes as it stands, and the
    // five different words the sign-up screen promises.
    void anonymousCredentialsFitTheClient_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("demo seed") << QStringLiteral("seed");
        QTest::newRow("sign-up") << QStringLiteral("signup");
        QTest::newRow("passphrase added to an e-mail account") << QStringLiteral("attach");
    }
    void anonymousCredentialsFitTheClient()
    {
        QFETCH(QString, source);
        BackendFixture h;
        QVERIFY(h.ready());
        QNetworkAccessManager nam;
        // Two groups of four from A to Z and 2 to 7, so 0, 1, 8 and 9 never fit. "D3MQ-K7TX" does.
        const QRegularExpression numberForm(QStringLiteral("^[A-Z2-7]{4}-[A-Z2-7]{4}$"));
        // Words are drawn at random: enough draws to meet a repeat if one can happen.
        const int draws = source == QLatin1String("seed") ? 1 : 40;
        for (int i = 0; i < draws; ++i) {
            QString number, passphrase;
            if (source == QLatin1String("seed")) {
                const Account* demo = h.backend.state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
                QVERIFY(demo);
                number = demo->accountNumber;
                passphrase = demo->passphrase;
                QCOMPARE(number, QString::fromLatin1(BackendFixture::kDemoAccountNumber));
                QCOMPARE(passphrase, QString::fromLatin1(BackendFixture::kDemoPassphrase));
            } else {
                const bool signup = source == QLatin1String("signup");
                const QByteArray device = QByteArray::fromStdString(deviceBody("d" + std::to_string(i)).dump());
                // Sign-up needs no token and creates the account from the device data alone. The
                // other route acts on the signed-in account and sends no body; all 40 passes use
                // the same account, so it must also answer 200 when a passphrase is already there.
                const Answer a = signup
                    ? call(nam, "POST", h.backend.apiBaseUrl() + "/v1/auth/passphrase/signup", device)
                    : call(nam, "POST", h.backend.apiBaseUrl() + "/v1/me/auth/passphrase", {},
                           {{"Authorization", bearer(h.backend.signIn(QStringLiteral("trial@tarvex.test")))}});
                QCOMPARE(a.status, 200);
                number = QString::fromStdString(a.json()["account_number"].get<std::string>());
                passphrase = QString::fromStdString(a.json()["passphrase"].get<std::string>());
            }
            QVERIFY2(numberForm.match(number).hasMatch(), qPrintable(number));
            const QStringList words = passphrase.split(QLatin1Char('-'));
            QCOMPARE(words.size(), 5);
            // A set drops repeats, so five words with one used twice would leave a size of 4.
            QVERIFY2(QSet<QString>(words.begin(), words.end()).size() == 5, qPrintable(passphrase));
            // The emptiness check is not covered by the count above: "amber--birch-cedar-delta"
            // also splits into five different pieces, one of them empty.
            for (const QString& word : words)
                QVERIFY2(!word.isEmpty() && word == word.toLower() && !word.contains(QLatin1Char(' ')), qPrintable(passphrase));
        }
    }

    // The two ways of seeding fail differently: seed() throws on an incomplete entry, here a
    // server with nothing but an id, while seedFromFile() returns false and puts the reason in the
    // error string.
    void seedErrorsAreReported()
    {
        StandinBackend b;
        QVERIFY_THROWS_EXCEPTION(std::exception, b.seed(Json::parse(R"({"servers":[{"id":"x"}]})")));
        QString error;
        QVERIFY(!b.seedFromFile(QStringLiteral("/nonexistent/seed.json"), &error));
        QVERIFY(error.contains("cannot read"));
    }

    // The mount is passed as an int, a type QTest columns take without a metatype declaration, and
    // is cast back in the test.
    void mounts_data()
    {
        QTest::addColumn<int>("mount");
        QTest::addColumn<int>("apiStatus");
        QTest::addColumn<int>("rootStatus");
        QTest::newRow("both") << int(Mount::Both) << 200 << 200;
        QTest::newRow("api only") << int(Mount::ApiOnly) << 200 << 404;
        QTest::newRow("root only") << int(Mount::RootOnly) << 404 << 200;
    }
    void mounts()
    {
        QFETCH(int, mount);
        QFETCH(int, apiStatus);
        QFETCH(int, rootStatus);
        BackendFixture h(static_cast<Mount>(mount));
        QNetworkAccessManager nam;
        // The route needs no sign-in, so the status depends on the mount alone. A mount that is
        // off answers 404 from a running server; a server that was not there would give 0.
        QCOMPARE(call(nam, "GET", h.backend.apiBaseUrl() + "/v1/locations").status, apiStatus);
        QCOMPARE(call(nam, "GET", h.backend.rootBaseUrl() + "/v1/locations").status, rootStatus);
    }

    // An id with "/" and " " reaches its route as one segment when encoded,
    // and not at all when it is not.
    void encodedSegmentsStayWhole()
    {
        BackendFixture h;
        // This points into the backend's live state, so the ticket appended below is visible to
        // the route at once, without seeding again.
        Account* demo = h.backend.state().accountByEmail(BackendFixture::kDemoEmail);
        Ticket t;
        t.id = QStringLiteral("a/b c+d");
        t.number = 7;
        t.subject = QStringLiteral("odd id");
        demo->tickets.append(t);
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        QNetworkAccessManager nam;
        // The escapes stand for "/", " " and "+", so the one segment decodes to "a/b c+d", the
        // ticket's id. Splitting has to come before decoding, or the id would fall apart at its
        // slash.
        const Answer ok = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/support/tickets/a%2Fb%20c%2Bd", {},
                               {{"Authorization", bearer(tokens)}});
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.json()["ticket"]["number"].get<int>(), 7);
        // The log holds the path still encoded, which lets tests check what the client really
        // sent.
        QCOMPARE(h.backend.requests().last().path, QByteArray("/api/v1/support/tickets/a%2Fb%20c%2Bd"));
        // With a bare slash the path has the segments "a" and "b c+d", which no ticket route
        // matches.
        const Answer split = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/support/tickets/a/b%20c%2Bd", {},
                                  {{"Authorization", bearer(tokens)}});
        QCOMPARE(split.status, 404);
    }

    // 304 and 204 are a status line and headers only: no length, no body.
    void headsWithoutBody()
    {
        BackendFixture h;
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        QNetworkAccessManager nam;
        // An ordinary request first, to learn the current ETag. Nothing changes the configuration
        // in between, so sending the tag back must give 304.
        const Answer first = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/me/config", {}, {{"Authorization", bearer(tokens)}});
        QCOMPARE(first.status, 200);
        const QByteArray etag = first.header("ETag");
        QVERIFY(!etag.isEmpty());

        const QByteArray raw = rawExchange(h.backend.port(),
                                           "GET /api/v1/me/config HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + bearer(tokens)
                                               + "\r\nIf-None-Match: " + etag + "\r\n\r\n",
                                           "\r\n\r\n");
        QVERIFY2(raw.startsWith("HTTP/1.1 304"), raw.constData());
        QVERIFY(raw.contains("ETag: " + etag));
        // Header names are case-insensitive, so the text is lowered before the search.
        QVERIFY(!raw.toLower().contains("content-length"));
        // Ending in the blank line proves the body is empty only because rawExchange goes on
        // listening for a while after it has seen that line.
        QVERIFY(raw.endsWith("\r\n\r\n"));

        // The body is exactly 19 bytes, matching the stated length. Its token is a number and
        // belongs to no session, and there is no Authorization header; logging out answers 204 all
        // the same. The path has no "/api", so this goes through the root mount.
        const QByteArray raw204 = rawExchange(h.backend.port(),
                                              "POST /v1/auth/logout HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 19\r\n\r\n"
                                              "{\"refresh_token\":1}",
                                              "\r\n\r\n");
        QVERIFY2(raw204.startsWith("HTTP/1.1 204"), raw204.constData());
        QVERIFY(!raw204.toLower().contains("content-length"));
        QVERIFY(raw204.endsWith("\r\n\r\n"));
    }

    void configChangesReachTheStream()
    {
        BackendFixture h;
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(h.backend.apiBaseUrl() + "/v1/me/config/stream"));
        request.setRawHeader("Authorization", bearer(tokens));
        // Not sent through call(), which waits for the reply to finish: this one stays open until
        // the server closes it.
        QNetworkReply* reply = nam.get(request);
        // The stream must be registered before the push below, or the event would have no open
        // stream to go to.
        QTRY_COMPARE(h.backend.openStreams(BackendFixture::kDemoEmail), 1);
        const Answer before = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/me/config", {}, {{"Authorization", bearer(tokens)}});

        QVERIFY(h.backend.pushConfigChange(BackendFixture::kDemoEmail, Json{{"nodes", Json::array()}}));
        QByteArray got;
        // The macro evaluates its expression again on every try, and each readAll() returns only
        // new bytes. Adding them up finds an event that arrives in two pieces and keeps the
        // condition true when it is evaluated once more.
        QTRY_VERIFY((got += reply->readAll()).contains("event: config_changed"));
        QVERIFY(!reply->isFinished());
        const Answer after = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/me/config", {}, {{"Authorization", bearer(tokens)}});
        // The tag has to move with the content, otherwise a client sending its old tag would be
        // told 304 and miss the change.
        QVERIFY(after.header("ETag") != before.header("ETag"));
        QVERIFY(after.json()["nodes"].empty());

        // A policy change is a configuration change too.
        const Answer put = call(nam, "PUT", h.backend.apiBaseUrl() + "/v1/me/policy",
                                R"({"override_profile":"","disabled":true,"overlay":[]})", {{"Authorization", bearer(tokens)}});
        QCOMPARE(put.status, 204);
        // The buffer still holds the first event, so a count of 2 means the policy change added
        // exactly one. Two events for one change would give 3 and fail.
        QTRY_VERIFY((got += reply->readAll()).count("event: config_changed") == 2);

        // Ends the stream from the server's side, which the client sees as a finished reply.
        h.backend.closeStreams();
        QTRY_VERIFY(reply->isFinished());
        reply->deleteLater();
    }

    // transportError is true just for the row where no HTTP answer comes at all. The last two rows
    // delay the answer but let the real route produce it, hence 200 and "countries" in the body.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("transportError");
        QTest::addColumn<QByteArray>("bodyPart");
        QTest::newRow("status and body") << QByteArray(R"({"status":500,"body":"boom"})") << 500 << false << QByteArray("boom");
        QTest::newRow("not json") << QByteArray(R"({"not_json":true})") << 200 << false << QByteArray("<html>");
        // The expected part is empty here, and an empty array is contained in any body, so this
        // row checks only the status and the error.
        QTest::newRow("closed") << QByteArray(R"({"close":true})") << 0 << true << QByteArray();
        QTest::newRow("delay then route") << QByteArray(R"({"head_delay_ms":150})") << 200 << false << QByteArray("countries");
        QTest::newRow("slow body") << QByteArray(R"({"body_chunks":4,"body_chunk_delay_ms":40})") << 200 << false
                                   << QByteArray("countries");
    }
    void faults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(int, status);
        QFETCH(bool, transportError);
        QFETCH(QByteArray, bodyPart);
        BackendFixture h;
        // Set by the short route, it still applies to the request under "/api".
        h.backend.setFault(QStringLiteral("/v1/locations"), Fault::fromJson(Json::parse(fault.toStdString())));
        QNetworkAccessManager nam;
        QElapsedTimer t;
        t.start();
        const Answer a = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/locations");
        QVERIFY(a.finished);
        QCOMPARE(a.status, status);
        // Qt also reports an error for a status such as 500, so the error alone would not do; a
        // missing status marks the connection itself as failed.
        QCOMPARE(a.error != QNetworkReply::NoError && a.status == 0, transportError);
        QVERIFY2(a.body.contains(bodyPart), a.body.constData());
        // The delay is 150 ms; checking for 140 leaves room for timers that fire slightly early.
        if (fault.contains("head_delay_ms"))
            QVERIFY(t.elapsed() >= 140);
        // Other routes are untouched.
        QCOMPARE(call(nam, "GET", h.backend.apiBaseUrl() + "/v1/public/updates/windows").status, 200);
    }

    void faultLimitsAndSilence()
    {
        BackendFixture h;
        QNetworkAccessManager nam;
        // "*" stands for any route, and once() uses the fault up: the first request gets 503 and
        // the same request right after it gets 200.
        h.backend.setFault(QStringLiteral("*"), Fault::reply(503, "down").once());
        QCOMPARE(call(nam, "GET", h.backend.apiBaseUrl() + "/v1/locations").status, 503);
        QCOMPARE(call(nam, "GET", h.backend.apiBaseUrl() + "/v1/locations").status, 200);

        h.backend.setFault(QStringLiteral("/v1/me/config"), Fault::noEtag());
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        const Answer noTag = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/me/config", {}, {{"Authorization", bearer(tokens)}});
        QCOMPARE(noTag.status, 200);
        QVERIFY(noTag.header("ETag").isEmpty());

        h.backend.setFault(QStringLiteral("/v1/locations"), Fault::silent());
        // This request is never answered, so it waits 300 ms instead of the usual 5000. The log
        // still lists it, with status 0 because no reply was sent.
        const Answer silent = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/locations", {}, {}, 300);
        QVERIFY(!silent.finished);
        QCOMPARE(h.backend.requestsTo(QStringLiteral("/v1/locations")).last().status, 0);
    }

    void refreshRotatesAndAccessExpires()
    {
        BackendFixture h;
        // Set before signing in, so that the tokens issued next carry the 60 seconds.
        h.backend.setAccessTokenLifetime(60);
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        QNetworkAccessManager nam;
        const QString body = QStringLiteral(R"({"refresh_token":"%1"})").arg(tokens.refreshToken);
        const Answer rotated = call(nam, "POST", h.backend.apiBaseUrl() + "/v1/auth/refresh", body.toUtf8());
        QCOMPARE(rotated.status, 200);
        QCOMPARE(rotated.json()["expires_in"].get<int>(), 60);
        QVERIFY(rotated.json()["refresh_token"].get<std::string>() != tokens.refreshToken.toStdString());
        // The same body again: a refresh token works once, and after the rotation the old one is
        // refused.
        QCOMPARE(call(nam, "POST", h.backend.apiBaseUrl() + "/v1/auth/refresh", body.toUtf8()).status, 401);

        // The access token from before the rotation is still good; refreshing does not end it,
        // only its age does.
        QCOMPARE(call(nam, "GET", h.backend.apiBaseUrl() + "/v1/me", {}, {{"Authorization", bearer(tokens)}}).status, 200);
        // Moves the backend's clock by 61 s, one second past the lifetime, without waiting. The
        // error code then says the token is expired, not merely refused.
        h.backend.advanceClock(61000);
        const Answer expired = call(nam, "GET", h.backend.apiBaseUrl() + "/v1/me", {}, {{"Authorization", bearer(tokens)}});
        QCOMPARE(expired.status, 401);
        QCOMPARE(expired.json()["error"].get<std::string>(), std::string("token_expired"));
    }

    // The session list marks the caller's own session, and only that one;
    // an ended session's tokens stop at once and its refresh is refused.
    void sessionsMarkTheCallerAndEndAtOnce()
    {
        BackendFixture h;
        const auto first = h.backend.signIn(BackendFixture::kDemoEmail, QStringLiteral("Laptop"));
        const auto second = h.backend.signIn(BackendFixture::kDemoEmail, QStringLiteral("Tablet"));
        QNetworkAccessManager nam;
        const QString url = h.backend.apiBaseUrl() + "/v1/me/sessions";
        for (const auto* caller : {&first, &second}) {
            const Answer list = call(nam, "GET", url, {}, {{"Authorization", bearer(*caller)}});
            QCOMPARE(list.status, 200);
            QStringList current;
            // Kept in a variable because the loop holds a reference into it; looping over
            // list.json()["sessions"] directly could leave that reference pointing into a
            // destroyed temporary.
            const Json body = list.json();
            for (const Json& s : body["sessions"]) {
                if (s.value("current", false))
                    current << QString::fromStdString(s["id"].get<std::string>());
            }
            // Compares the whole list, so a second marked session fails just as a missing mark
            // does.
            QCOMPARE(current, QStringList{caller->sessionId});
        }
        // One session ends another of the same account. The clock is not moved, so the 401 answers
        // that follow come from the ended session and not from expiry.
        QCOMPARE(call(nam, "DELETE", url + "/" + second.sessionId, {}, {{"Authorization", bearer(first)}}).status, 204);
        QCOMPARE(call(nam, "GET", url, {}, {{"Authorization", bearer(second)}}).status, 401);
        const QString body = QStringLiteral(R"({"refresh_token":"%1"})").arg(second.refreshToken);
        QCOMPARE(call(nam, "POST", h.backend.apiBaseUrl() + "/v1/auth/refresh", body.toUtf8()).status, 401);
    }

    // The poll status tells where a nonce stands: 202 while it waits, 200 once approved, 401 when
    // rejected, 410 when expired or already collected, 404 when it was never issued.
    void qrLifecycle()
    {
        BackendFixture h;
        QNetworkAccessManager nam;
        const QString api = h.backend.apiBaseUrl();
        auto start = [&] { return QString::fromStdString(call(nam, "POST", api + "/v1/auth/qr/start", R"({"device_label":"Windows"})").json()["nonce"].get<std::string>()); };
        auto poll = [&](const QString& n) {
            // A nonce may hold characters with a meaning in a query, such as a space or "+", so it
            // is encoded before it goes into the URL.
            return call(nam, "GET", api + "/v1/auth/qr/poll?nonce=" + QString::fromLatin1(QUrl::toPercentEncoding(n))).status;
        };
        const QString approved = start();
        QCOMPARE(poll(approved), 202);
        // Approval comes from a device that is already signed in, so it needs that account's
        // token; starting and polling need none.
        const auto approver = h.backend.signIn(BackendFixture::kDemoEmail);
        const Answer ok = call(nam, "POST", api + "/v1/auth/qr/approve",
                               QByteArray(R"({"nonce":")") + approved.toUtf8() + "\",\"device_label\":\"Windows (via QR)\"}",
                               {{"Authorization", bearer(approver)}});
        QCOMPARE(ok.status, 200);
        QCOMPARE(poll(approved), 200);
        // The approved result can be collected once. The poll before this one took it, so the
        // nonce is now gone.
        QCOMPARE(poll(approved), 410);

        const QString rejected = start();
        QVERIFY(h.backend.rejectQr(rejected));
        QCOMPARE(poll(rejected), 401);

        const QString expired = start();
        QVERIFY(h.backend.expireQr(expired));
        QCOMPARE(poll(expired), 410);
        QCOMPARE(poll(QStringLiteral("unknown")), 404);
    }

    void testRoutesOnlyWhenEnabled()
    {
        BackendFixture h;
        QNetworkAccessManager nam;
        const QString root = h.backend.rootBaseUrl();
        // While the test routes are off they look like unknown paths, and the nonce sent here is
        // not kept for later; the same request is made again once they are on.
        QCOMPARE(call(nam, "POST", root + "/__test/qr/next", R"({"nonce":"fixed nonce"})").status, 404);
        h.backend.setTestApiEnabled(true);
        QCOMPARE(call(nam, "POST", root + "/__test/qr/next", R"({"nonce":"fixed nonce"})").status, 200);
        // With times set to 1, the fault hits the next request to that route and is then used up.
        QCOMPARE(call(nam, "POST", root + "/__test/faults", R"({"route":"/v1/locations","status":418,"times":1})").status, 200);
        QCOMPARE(call(nam, "GET", root + "/v1/locations").status, 418);
        const Answer qr = call(nam, "POST", root + "/v1/auth/qr/start", R"({"device_label":"Windows"})");
        // The nonce planned above is handed to the next QR start, which lets a test know it in
        // advance.
        QCOMPARE(qr.json()["nonce"].get<std::string>(), std::string("fixed nonce"));
        const Answer log = call(nam, "GET", root + "/__test/requests");
        // The log holds the client's requests (and the refused one while the
        // routes were off), not those of the test routes.
        QCOMPARE(int(log.json()["requests"].size()), 3);
        QCOMPARE(log.json()["requests"][0]["status"].get<int>(), 404);
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop the networking needs without
// requiring a display. The include that follows brings in the meta-object code, needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(BackendStandinTest)
#include "BackendStandinTest.moc"
