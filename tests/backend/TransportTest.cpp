// The transport against the stand-in backend: the User-Agent, the head limit,
// failover between base URLs, redirects and what failure texts may hold.

#include "backend/BuildSettings.h"
#include "backend/FailoverHttpClient.h"
#include "backend/UserAgent.h"
#include "backend/UserAgentClient.h"
#include "fixtures/BackendFixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using namespace tarvex;
using namespace tarvex::standin;
using tarvex::test::BackendFixture;
using tarvex::test::run;

namespace {

// Only the URL is set here, so the method, headers and body stay at the defaults of HttpRequest.
// Tests that need another method or a body fill those fields in on the returned value.
HttpRequest get(const QString& url)
{
    HttpRequest r;
    r.url = QUrl(url);
    return r;
}

// Sends and reads the whole body; the status and the body.
struct Got {
    int status = 0;
    QByteArray body;
};
// Both parameters are taken by value: they live in the coroutine frame and outlast the suspension
// at each co_await, although callers pass temporaries. Any HTTP status, even 500, comes back as a
// normal Got; a transport failure leaves through the co_await instead, and the tests read it from
// the result of run() with failure<HttpFailure>().
QCoro::Task<Got> fetch(std::shared_ptr<HttpClient> client, HttpRequest request)
{
    HttpResponse response = co_await client->send(std::move(request));
    Got got;
    got.status = response.status();
    got.body = co_await response.readAll();
    co_return got;
}

// A port on which nothing listens any more.
quint16 closedPort()
{
    // The port comes from a server that really ran on this machine, so once stop() returns a
    // connection to it is refused rather than left waiting. This holds as long as no other process
    // takes the port before the test uses it.
    StandinBackend b;
    b.start();
    const quint16 port = b.port();
    b.stop();
    return port;
}

} // namespace

// Qt Test calls each slot that ends in _data first and then runs the slot of the same name once
// for every row. Each test builds its own backends and clients, so faults, request logs and the
// remembered candidate do not carry over. The UserAgent value is the exception: it is static and
// shared by the whole process.
class TransportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests. With a proxy in place, the proxy and not the closed port would
    // answer a connection attempt, and the refused and dropped cases would no longer look like
    // what they are.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    // Runs after every test function and every data row, and puts the static user agent back to
    // what init() gives without an argument, so a build string set by one test is not seen by the
    // next.
    void cleanup() { UserAgent::init(); }

    // The version is what stands before the first plus sign: "2.0.0+a+b" gives "2.0.0". When
    // nothing stands there, as in "+b4a4e67" or an empty string, it becomes "0.0.0", so the header
    // value has a version in either case.
    void userAgentFromBuildVersion_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("version");
        QTest::newRow("with build id") << "0.1.19+b4a4e67" << "0.1.19";
        QTest::newRow("plain") << "1.4.2" << "1.4.2";
        QTest::newRow("only build id") << "+b4a4e67" << "0.0.0";
        QTest::newRow("empty") << "" << "0.0.0";
        QTest::newRow("two plus signs") << "2.0.0+a+b" << "2.0.0";
    }
    void userAgentFromBuildVersion()
    {
        QFETCH(QString, build);
        QFETCH(QString, version);
        UserAgent::init(build);
        QCOMPARE(UserAgent::platform(), QStringLiteral("windows"));
        QCOMPARE(UserAgent::version(), version);
        QCOMPARE(UserAgent::userAgent(), "tarvex-windows/" + version);
    }

    void userAgentHeaderIsAddedUnlessPresent()
    {
        BackendFixture h;
        UserAgent::init(QStringLiteral("0.1.19+b4a4e67"));
        auto client = std::make_shared<UserAgentClient>();
        QVERIFY(run(fetch(client, get(h.backend.apiBaseUrl() + "/v1/locations"))).ok());
        QCOMPARE(h.backend.requests().last().header("User-Agent"), QByteArray("tarvex-windows/0.1.19"));

        // The header is set in lower case and read back in mixed case, because header names do not
        // depend on case. If the client looked only for the exact spelling "User-Agent", it would
        // miss this one and put its own value in.
        HttpRequest own = get(h.backend.apiBaseUrl() + "/v1/locations");
        own.setHeader("user-agent", "custom/1");
        QVERIFY(run(fetch(client, own)).ok());
        QCOMPARE(h.backend.requests().last().header("User-Agent"), QByteArray("custom/1"));
    }

    // A silent server fails at the head limit with the fixed message; a
    // server that sends the head at once and the body slowly is not cut.
    void headLimit()
    {
        BackendFixture h;
        // The limit is cut to 300 ms so the test need not wait for the usual one.
        auto client = std::make_shared<UserAgentClient>(300ms);
        h.backend.setFault(QStringLiteral("/v1/locations"), Fault::silent());
        QElapsedTimer t;
        t.start();
        // The query carries a marker value, so the checks below can tell whether it leaks into the
        // failure's URL or text.
        const auto silent = run(fetch(client, get(h.backend.apiBaseUrl() + "/v1/locations?nonce=secret-nonce")));
        const auto failure = silent.failure<HttpFailure>();
        QVERIFY2(failure, qPrintable(silent.describe()));
        QCOMPARE(failure->kind(), HttpFailure::Kind::Client);
        // The text is fixed and says 15s even though this client was given 300 ms; it is not built
        // from the limit in use.
        QCOMPARE(failure->message(), QStringLiteral("request timed out after 15s — check network / DNS"));
        QCOMPARE(failure->url(), QUrl(h.backend.apiBaseUrl() + "/v1/locations"));
        QVERIFY(!QString::fromUtf8(failure->what()).contains("secret-nonce"));
        // The lower bound shows that the limit ended the request and not some earlier error, with
        // 10 ms of slack below 300 because a timer may fire slightly early. The upper bound shows
        // that the 300 ms given to the constructor was used and not the 15 s in the message.
        QVERIFY2(t.elapsed() >= 290 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));

        // The new fault takes the place of the silent one on the same path, and the same client is
        // used again, so a timed-out request must not spoil the next one.
        h.backend.setFault(QStringLiteral("/v1/locations"), Fault::slowBody(6, 150));
        const auto slow = run(fetch(client, get(h.backend.apiBaseUrl() + "/v1/locations")));
        QVERIFY2(slow.ok(), qPrintable(slow.describe()));
        QCOMPARE(slow.value->status, 200);
        // Parsing the body proves that all of it arrived: JSON cut off in the middle would throw
        // here.
        QVERIFY(Json::parse(slow.value->body.toStdString())["countries"].is_array());
    }

    // A head that comes at once and a body that then stops: the read ends at
    // the same limit, with the same failure, and the connection is dropped.
    // A request marked long-lived (an event stream) keeps waiting.
    void stalledBodyEndsAtTheLimit()
    {
        BackendFixture h;
        auto client = std::make_shared<UserAgentClient>(300ms);
        h.backend.setFault(QStringLiteral("/v1/locations"), Fault::stalledBody());
        QElapsedTimer t;
        t.start();
        // The second argument of run() is how long the test itself waits, in milliseconds. It lies
        // well above the 300 ms limit, so the client's own failure has time to arrive first.
        const auto stalled = run(fetch(client, get(h.backend.apiBaseUrl() + "/v1/locations")), 5000);
        const auto failure = stalled.failure<HttpFailure>();
        QVERIFY2(failure, qPrintable(stalled.describe()));
        QCOMPARE(failure->kind(), HttpFailure::Kind::Client);
        QCOMPARE(failure->message(), UserAgentClient::headLimitMessage());
        QVERIFY2(t.elapsed() >= 300 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));

        HttpRequest stream = get(h.backend.apiBaseUrl() + "/v1/locations");
        stream.longLived = true;
        // Calls send() directly, because fetch() reads to the end of the body and would not return
        // on a stream that stays open.
        auto opened = run(client->send(stream));
        QVERIFY2(opened.ok(), qPrintable(opened.describe()));
        HttpResponse response = std::move(*opened.value);
        // The part of the body sent before the stall is taken out first; otherwise the read below
        // would return with that data at once and prove nothing about waiting.
        auto first = run(response.readSome());
        QVERIFY2(first.ok() && *first.value, qPrintable(first.describe()));
        // 900 ms is three times the client's limit. An unfinished read is the wanted outcome here:
        // no data, no end of body and no failure has come.
        auto rest = run(response.readSome(), 900);
        QVERIFY(!rest.finished);
    }

    // An open event stream stays open past the head limit and hands over
    // each piece as it comes.
    void idleStreamIsNotCut()
    {
        BackendFixture h;
        auto client = std::make_shared<UserAgentClient>(300ms);
        const auto tokens = h.backend.signIn(BackendFixture::kDemoEmail);
        HttpRequest request = get(h.backend.apiBaseUrl() + "/v1/me/config/stream");
        request.setHeader("Authorization", "Bearer " + tokens.accessToken.toUtf8());
        auto opened = run(client->send(request));
        QVERIFY2(opened.ok(), qPrintable(opened.describe()));
        HttpResponse stream = std::move(*opened.value);
        QCOMPARE(stream.status(), 200);
        // More than twice the 300 ms limit passes while nothing is sent by the test, and only then
        // is the change pushed. A client that counted the limit over the whole response would have
        // dropped the stream by now.
        QTest::qWait(700);
        QVERIFY(h.backend.pushConfigChange(BackendFixture::kDemoEmail));
        QByteArray seen;
        // Other pieces may come before the event, and the event's text may be split between two
        // reads, so the pieces are joined and the whole buffer is searched. Five reads at most
        // keep the test from looping on a stream that sends other data.
        for (int i = 0; i < 5 && !seen.contains("event: config_changed"); ++i) {
            auto piece = run(stream.readSome());
            QVERIFY2(piece.ok() && *piece.value, qPrintable(piece.describe()));
            seen += **piece.value;
        }
        QVERIFY(seen.contains("event: config_changed"));
        h.backend.closeStreams();
        QByteArray rest;
        // Reads until the end of the stream. The outer optional is the outcome of run(), the inner
        // one is the piece, and an empty inner one means the server closed. A close by the server
        // must arrive as this regular end, not as a failure.
        for (;;) {
            auto piece = run(stream.readSome());
            QVERIFY2(piece.ok(), qPrintable(piece.describe()));
            if (!*piece.value)
                break;
            rest += **piece.value;
        }
    }

    // The primary comes first, at index 0, and the fallbacks follow in the order given. Blank
    // entries are dropped, entries are trimmed before they are compared, and a repeat keeps its
    // first place, which matters because preferredIndex() refers to positions in this list.
    void candidates_data()
    {
        QTest::addColumn<QStringList>("fallbacks");
        QTest::addColumn<QStringList>("candidates");
        const QString primary = QStringLiteral("https://api.example.test/api");
        QTest::newRow("none") << QStringList{} << QStringList{primary};
        QTest::newRow("blank") << QStringList{"  ", ""} << QStringList{primary};
        QTest::newRow("same as primary") << QStringList{" " + primary + " "} << QStringList{primary};
        QTest::newRow("trimmed, repeats dropped")
            << QStringList{" https://b.example.test ", "https://c.example.test", "https://b.example.test"}
            << QStringList{primary, "https://b.example.test", "https://c.example.test"};
    }
    void candidates()
    {
        QFETCH(QStringList, fallbacks);
        QFETCH(QStringList, candidates);
        // The primary is passed with spaces around it on purpose: the expected lists hold it
        // trimmed, so it is cleaned in the same way as the fallbacks.
        FailoverHttpClient client(fallbacks, std::make_shared<UserAgentClient>(), QStringLiteral(" https://api.example.test/api "));
        QCOMPARE(client.candidates(), candidates);
    }

    void urlForCandidate_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        const QStringList c{"https://api.example.test/api", "https://f1.example.test", "https://f2.example.test/x"};
        QTest::newRow("primary stays") << "https://api.example.test/api/v1/me" << 0 << "https://api.example.test/api/v1/me";
        QTest::newRow("whole base replaced") << "https://api.example.test/api/v1/me" << 1 << "https://f1.example.test/v1/me";
        // %2B and %26 must stay encoded. A decoded "&" would split the nonce into two parameters,
        // and a decoded "+" could be read as a space.
        QTest::newRow("query kept") << "https://api.example.test/api/v1/auth/qr/poll?nonce=a%2Bb%26c"
                                    << 2 << "https://f2.example.test/x/v1/auth/qr/poll?nonce=a%2Bb%26c";
        // A URL that does not begin with the first base is returned as it is, whatever the index,
        // so a request meant for another server is not moved to a fallback.
        QTest::newRow("other origin unchanged") << "https://other.example.test/v1/me" << 1 << "https://other.example.test/v1/me";
    }
    void urlForCandidate()
    {
        QFETCH(QString, url);
        QFETCH(int, index);
        QFETCH(QString, expected);
        const QStringList c{"https://api.example.test/api", "https://f1.example.test", "https://f2.example.test/x"};
        // FullyEncoded keeps the percent signs in the text; the default form could decode parts of
        // it and hide a change in the query.
        QCOMPARE(FailoverHttpClient::urlFor(QUrl(url), c, index).toString(QUrl::FullyEncoded), expected);
    }

    // The primary refuses connections: the fallback answers the same path
    // without "/api", and is remembered.
    void failoverToRootFallback()
    {
        // RootOnly serves the routes without the "/api" prefix, so a fallback URL that still
        // carried the prefix of the primary would not find its route.
        BackendFixture fallback(Mount::RootOnly);
        const QString primary = QStringLiteral("http://127.0.0.1:") + QString::number(closedPort()) + QStringLiteral("/api");
        auto failover = std::make_shared<FailoverHttpClient>(QStringList{fallback.backend.rootBaseUrl()},
                                                             std::make_shared<UserAgentClient>(), primary);
        const auto got = run(fetch(failover, get(primary + "/v1/locations")));
        QVERIFY2(got.ok(), qPrintable(got.describe()));
        QCOMPARE(got.value->status, 200);
        QCOMPARE(fallback.backend.requests().last().path, QByteArray("/v1/locations"));
        // Index 1 is the first fallback, since the primary holds index 0.
        QCOMPARE(failover->preferredIndex(), 1);
    }

    // After a failover the fallback is asked first; when it fails in turn,
    // the primary (index 0) is next.
    void preferredCandidateOrder()
    {
        BackendFixture primary, fallback(Mount::RootOnly);
        auto failover = std::make_shared<FailoverHttpClient>(QStringList{fallback.backend.rootBaseUrl()},
                                                             std::make_shared<UserAgentClient>(), primary.backend.apiBaseUrl());
        const QString url = primary.backend.apiBaseUrl() + "/v1/locations";

        // The fault on "*" covers every path, so the primary accepts connections but drops each
        // one without a reply.
        primary.backend.setFault(QStringLiteral("*"), Fault::closed());
        QVERIFY(run(fetch(failover, get(url))).ok());
        QCOMPARE(fallback.backend.hits(QStringLiteral("/v1/locations")), 1);
        QVERIFY(primary.backend.requests().size() >= 1);

        primary.backend.clearFaults();
        // The log is emptied so that the size of 0 checked below speaks only for the second
        // request. The fallback's log is kept, which is why its hits go from 1 to 2.
        primary.backend.clearRequests();
        QVERIFY(run(fetch(failover, get(url))).ok());
        QCOMPARE(fallback.backend.hits(QStringLiteral("/v1/locations")), 2);
        QCOMPARE(primary.backend.requests().size(), 0);

        // Now the remembered candidate, index 1, fails. The search goes on at index 0, which
        // answers and becomes the preferred one again.
        fallback.backend.setFault(QStringLiteral("*"), Fault::closed());
        QVERIFY(run(fetch(failover, get(url))).ok());
        QCOMPARE(primary.backend.hits(QStringLiteral("/v1/locations")), 1);
        QCOMPARE(failover->preferredIndex(), 0);
    }

    // A reply with any status proves that the server was reached, so it is handed to the caller
    // unchanged. ok() is true for the 500 here, since it only says that the request ended without
    // a transport failure.
    void statusNeverFailsOver()
    {
        BackendFixture primary, fallback(Mount::RootOnly);
        auto failover = std::make_shared<FailoverHttpClient>(QStringList{fallback.backend.rootBaseUrl()},
                                                             std::make_shared<UserAgentClient>(), primary.backend.apiBaseUrl());
        primary.backend.setFault(QStringLiteral("/v1/locations"), Fault::reply(500, "boom", "text/plain"));
        const auto got = run(fetch(failover, get(primary.backend.apiBaseUrl() + "/v1/locations")));
        QVERIFY(got.ok());
        QCOMPARE(got.value->status, 500);
        QCOMPARE(got.value->body, QByteArray("boom"));
        QVERIFY(fallback.backend.requests().isEmpty());
        QCOMPARE(failover->preferredIndex(), 0);
    }

    // The time limit applies to the attempt on the primary and its failure moves a GET on to the
    // next candidate, even though its kind is Client and not Connection, as headLimit() shows.
    void headLimitFailsOver()
    {
        BackendFixture primary, fallback(Mount::RootOnly);
        auto failover = std::make_shared<FailoverHttpClient>(QStringList{fallback.backend.rootBaseUrl()},
                                                             std::make_shared<UserAgentClient>(300ms), primary.backend.apiBaseUrl());
        primary.backend.setFault(QStringLiteral("*"), Fault::silent());
        const auto got = run(fetch(failover, get(primary.backend.apiBaseUrl() + "/v1/public/updates/windows")));
        QVERIFY2(got.ok(), qPrintable(got.describe()));
        QCOMPARE(got.value->status, 200);
        QCOMPARE(fallback.backend.requests().last().path, QByteArray("/v1/public/updates/windows"));
    }

    // The configured base URL is compared as Qt normalises it: an upper-case
    // host still fails over.
    void upperCaseBaseUrlFailsOver()
    {
        BackendFixture fallback(Mount::RootOnly);
        // QUrl turns the host into lower case, so the request holds "localhost" while the
        // configured text says "LOCALHOST". Compared as plain text the base would not match, the
        // URL would be left unchanged, and the second attempt would go to the closed port again.
        const QString primary = QStringLiteral("http://LOCALHOST:") + QString::number(closedPort()) + QStringLiteral("/api");
        auto failover = std::make_shared<FailoverHttpClient>(QStringList{fallback.backend.rootBaseUrl()},
                                                             std::make_shared<UserAgentClient>(), primary);
        const auto got = run(fetch(failover, get(primary + "/v1/locations")));
        QVERIFY2(got.ok(), qPrintable(got.describe()));
        QCOMPARE(got.value->status, 200);
        QCOMPARE(fallback.backend.requests().last().path, QByteArray("/v1/locations"));
    }

    // A request that changes state may have reached the primary when its
    // answer timed out or the connection dropped: it is not sent to the
    // fallback, which would apply it a second time. GET still fails over.
    void stateChangesFailOverOnlyWhenNothingWasSent_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("primaryFault");
        QTest::addColumn<bool>("failsOver");
        // Four methods with three faults each give twelve rows. Only a refused connection makes it
        // certain that the server saw nothing, so only that fault lets these methods move on.
        for (const QByteArray& method : {QByteArray("POST"), QByteArray("PUT"), QByteArray("PATCH"), QByteArray("DELETE")}) {
            QTest::newRow(method + " refused") << method << "refused" << true;
            QTest::newRow(method + " head limit") << method << "silent" << false;
            QTest::newRow(method + " dropped") << method << "closed" << false;
        }
        QTest::newRow("GET head limit") << QByteArray("GET") << "silent" << true;
        QTest::newRow("GET dropped") << QByteArray("GET") << "closed" << true;
    }
    void stateChangesFailOverOnlyWhenNothingWasSent()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, primaryFault);
        QFETCH(bool, failsOver);
        BackendFixture primary, fallback(Mount::RootOnly);
        // For "refused" the base points to a closed port and the primary fixture gets no request;
        // for the other two faults the base is the fixture itself, which takes the connection and
        // then stays silent or closes it.
        QString base = primary.backend.apiBaseUrl();
        if (primaryFault == "refused")
            base = QStringLiteral("http://127.0.0.1:") + QString::number(closedPort()) + QStringLiteral("/api");
        else
            primary.backend.setFault(QStringLiteral("*"), primaryFault == "silent" ? Fault::silent() : Fault::closed());
        auto failover = std::make_shared<FailoverHttpClient>(QStringList{fallback.backend.rootBaseUrl()},
                                                             std::make_shared<UserAgentClient>(300ms), base);
        HttpRequest request = get(base + "/v1/me/promo");
        request.method = method;
        request.setHeader("Content-Type", "application/json");
        request.body = R"({"code":"WELCOME30"})";
        const auto got = run(fetch(failover, request));
        if (failsOver) {
            QVERIFY2(got.ok(), qPrintable(got.describe()));
            QCOMPARE(fallback.backend.requests().size(), 1);
            QCOMPARE(fallback.backend.requests().last().method, method);
            QCOMPARE(failover->preferredIndex(), 1);
        } else {
            const auto failure = got.failure<HttpFailure>();
            QVERIFY2(failure, qPrintable(got.describe()));
            // This flag separates the two outcomes: it is false once the request may have left
            // this machine, and then a method that changes state must not be sent again elsewhere.
            QVERIFY(!failure->nothingSent());
            QCOMPARE(fallback.backend.requests().size(), 0);
            // Qt's own HTTP layer may send once more to the same server when
            // the connection closed without a reply; the fallback stays out.
            QVERIFY(primary.backend.requests().size() >= 1);
            QCOMPARE(failover->preferredIndex(), 0);
        }
    }

    void everyCandidateDown()
    {
        // Both candidates refuse, and only the first base ends in "/api". The failure URL
        // therefore tells which attempt it came from: for the last one it is b followed by the
        // path without "/api".
        const QString a = QStringLiteral("http://127.0.0.1:") + QString::number(closedPort()) + QStringLiteral("/api");
        const QString b = QStringLiteral("http://127.0.0.1:") + QString::number(closedPort());
        auto failover = std::make_shared<FailoverHttpClient>(QStringList{b}, std::make_shared<UserAgentClient>(), a);
        const auto got = run(fetch(failover, get(a + "/v1/auth/qr/poll?nonce=hidden")));
        const auto failure = got.failure<HttpFailure>();
        QVERIFY2(failure, qPrintable(got.describe()));
        QCOMPARE(failure->kind(), HttpFailure::Kind::Connection);
        // The last attempt's failure, and no query in its text.
        QCOMPARE(failure->url().toString(), b + "/v1/auth/qr/poll");
        QVERIFY(!QString::fromUtf8(failure->what()).contains("hidden"));
    }

    // A redirect to another origin loses the Authorization header; one on
    // the same origin keeps it.
    void redirectsAndAuthorization()
    {
        // Two backends on one machine differ only in their port, and that is enough to make them
        // different origins.
        BackendFixture a, b;
        auto client = std::make_shared<UserAgentClient>();
        const auto tokensA = a.backend.signIn(BackendFixture::kDemoEmail);

        // once() limits the fault to a single request, so the same path can be set up afresh
        // below.
        a.backend.setFault(QStringLiteral("/v1/locations"),
                           Fault::reply(302).withHeader("Location", (b.backend.apiBaseUrl() + "/v1/locations").toUtf8()).once());
        HttpRequest request = get(a.backend.apiBaseUrl() + "/v1/locations");
        request.setHeader("Authorization", "Bearer " + tokensA.accessToken.toUtf8());
        QVERIFY(run(fetch(client, request)).ok());
        QCOMPARE(b.backend.requests().size(), 1);
        QVERIFY(b.backend.requests().last().header("Authorization").isEmpty());

        // The relative Location is resolved against the first backend, so the origin stays the
        // same. The token was issued by that backend, and the header must still be there after the
        // redirect.
        a.backend.setFault(QStringLiteral("/v1/locations"), Fault::reply(307).withHeader("Location", "/api/v1/me").once());
        const auto same = run(fetch(client, request));
        QVERIFY(same.ok());
        QCOMPARE(same.value->status, 200);
        QCOMPARE(a.backend.requests().last().route, QStringLiteral("/v1/me"));
        QVERIFY(!a.backend.requests().last().header("Authorization").isEmpty());

        // Without once() the path redirects to itself each time. The client has to give up by
        // itself, and it reports this as a Protocol failure instead of following without end.
        a.backend.setFault(QStringLiteral("/v1/locations"), Fault::reply(302).withHeader("Location", "/api/v1/locations"));
        const auto loop = run(fetch(client, get(a.backend.apiBaseUrl() + "/v1/locations")));
        QVERIFY(loop.failure<HttpFailure>());
        QCOMPARE(loop.failure<HttpFailure>()->kind(), HttpFailure::Kind::Protocol);
    }

    // A redirect that keeps the method (307, 308) would carry the body (a
    // password here) along: to another origin it is refused before anything
    // is sent there. One that turns the request into a GET without its body
    // (303), and one on the same origin, are followed.
    void redirectWithABody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("307 to another origin") << 307 << false;
        QTest::newRow("308 to another origin") << 308 << false;
        QTest::newRow("303 to another origin") << 303 << false;
        QTest::newRow("307 on the same origin") << 307 << true;
        QTest::newRow("308 on the same origin") << 308 << true;
    }
    void redirectWithABody()
    {
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        BackendFixture a, b;
        auto client = std::make_shared<UserAgentClient>();
        const QByteArray body = R"({"email":"demo@tarvex.test","password":"pw-SECRET-1"})";
        const QString target = (sameOrigin ? a.backend.apiBaseUrl() : b.backend.apiBaseUrl()) + "/v1/auth/login";
        // On the same origin the target is the very path that holds the fault. Without once() the
        // redirected request would be redirected again and the count of 2 below would not hold.
        a.backend.setFault(QStringLiteral("/v1/auth/login"),
                           Fault::reply(status).withHeader("Location", target.toUtf8()).once());
        HttpRequest request = get(a.backend.apiBaseUrl() + "/v1/auth/login");
        request.method = "POST";
        request.body = body;
        request.setHeader("Content-Type", "application/json");
        const auto got = run(fetch(client, request));

        const bool carriesBody = status != 303;
        if (carriesBody && !sameOrigin) {
            const auto failure = got.failure<HttpFailure>();
            QVERIFY2(failure, qPrintable(got.describe()));
            QCOMPARE(failure->kind(), HttpFailure::Kind::Protocol);
            QCOMPARE(b.backend.requests().size(), 0);
            // Exactly one request at the first backend and none at the second show that the
            // refusal comes from reading the Location, before the password goes anywhere else.
            QCOMPARE(a.backend.requests().size(), 1);
            return;
        }
        QVERIFY2(got.ok(), qPrintable(got.describe()));
        const auto& log = sameOrigin ? a.backend.requests() : b.backend.requests();
        // On the same origin the log holds the first POST and the redirected request, which makes
        // 2. On another origin the second backend has seen only the redirected one.
        QCOMPARE(log.size(), sameOrigin ? 2 : 1);
        QCOMPARE(log.last().method, carriesBody ? QByteArray("POST") : QByteArray("GET"));
        QCOMPARE(log.last().body, carriesBody ? body : QByteArray());
    }

    void redirectRules_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("keepAuthorization");
        QTest::newRow("same origin") << "https://a.test/x" << "https://a.test/y" << true << true;
        QTest::newRow("default port spelled out") << "https://a.test/x" << "https://a.test:443/y" << true << true;
        QTest::newRow("other host") << "https://a.test/x" << "https://b.test/y" << true << false;
        QTest::newRow("other port") << "http://127.0.0.1:1/x" << "http://127.0.0.1:2/y" << true << false;
        QTest::newRow("https to http") << "https://a.test/x" << "http://a.test/y" << false << false;
        QTest::newRow("http to https") << "http://127.0.0.1/x" << "https://a.test/y" << true << false;
        QTest::newRow("not http") << "https://a.test/x" << "file:///etc/passwd" << false << false;
    }
    void redirectRules()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        QFETCH(bool, keepAuthorization);
        const auto check = detail::checkRedirect(QUrl(from), QUrl(to));
        QCOMPARE(check.allowed, allowed);
        QCOMPARE(check.keepAuthorization, keepAuthorization);
    }

    void plainHttpOnlyToLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("https") << "https://api.example.test/api" << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:18480/api" << true;
        QTest::newRow("loopback range") << "http://127.3.2.1/api" << true;
        QTest::newRow("localhost") << "http://localhost:8080" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("private address") << "http://10.0.0.1/api" << false;
        QTest::newRow("public name") << "http://api.example.test/api" << false;
        QTest::newRow("no host") << "https:///api" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/" << false;
    }
    void plainHttpOnlyToLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, permitted);
        QCOMPARE(isPermittedBackendUrl(QUrl(url)), permitted);
        // Only the refused http rows are also sent through a client; the row without a host and
        // the ftp row check the function alone.
        if (!permitted && url.startsWith("http://")) {
            // Refused before any connection is made.
            const auto got = run(fetch(std::make_shared<UserAgentClient>(), get(url + "/v1/me")));
            QVERIFY(got.failure<HttpFailure>());
            // Kind Client tells this apart from an attempt that was made and refused by the
            // network, which would be Connection, as in everyCandidateDown().
            QCOMPARE(got.failure<HttpFailure>()->kind(), HttpFailure::Kind::Client);
        }
    }

    // The list is split at commas, each entry is trimmed and empty ones are dropped, so the comma
    // at the end of the last row adds no third entry. A path such as "/api" stays part of its
    // entry.
    void serverFronts_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("fronts");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks") << " , ,, " << QStringList{};
        QTest::newRow("trimmed") << " https://a.test , https://b.test/api,"
                                 << QStringList{"https://a.test", "https://b.test/api"};
    }
    void serverFronts()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, fronts);
        QCOMPARE(serverFrontsList(list), fronts);
    }
};

// Starts the tests with a QCoreApplication, which supplies the event loop that sockets and timers
// need, and without any GUI. The moc include that follows is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TransportTest)
#include "TransportTest.moc"
