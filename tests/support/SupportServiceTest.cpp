// The support client and the unread-count object against the stand-in
// backend: what is sent, what is read, the token rules, the time limit, the
// log tail of a new ticket and the polling while signed in.

#include "fixtures/AccountFixture.h"
#include "fakes/FakeAppLifecycle.h"
#include "support/SupportProvider.h"
#include "support/SupportService.h"

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::standin;
using tarvex::test::run;
using State = AppLifecycle::State;

namespace {

constexpr auto kUnread = "/v1/support/unread-count";
constexpr auto kTickets = "/v1/support/tickets";
constexpr auto kTicket = "/v1/support/tickets/:id";
constexpr auto kMessages = "/v1/support/tickets/:id/messages";
constexpr auto kRefresh = "/v1/auth/refresh";

QByteArray numberedLines(int count)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += "engine line " + QByteArray::number(i) + "\n";
    return out;
}

// Ties the signed-in or signed-out account of the base fixture to a support client and a log file
// in the fixture's own folder. `options` is read whenever `service()` is called, so a test that
// wants another time limit must set it before that call or before `submit()`.
struct SupportFixture : test::AccountFixture {
    // Just the path is built here. The file does not exist until `writeLog()` makes it, which is
    // what the "no file" row depends on.
    QString logPath = QDir(dir.path()).filePath(QStringLiteral("local/tarvex/tarvex.log"));
    SupportService::Options options;

    SupportFixture() : AccountFixture(defaultTimings) { options.requestLimit = std::chrono::milliseconds(1500); }

    // The client gets a plain pointer to the account, which the fixture owns, so the client must
    // not be used after the fixture is gone.
    std::unique_ptr<SupportService> service() { return std::make_unique<SupportService>(account.get(), logPath, options); }

    // Creates the folder first, because opening a file for writing does not create missing
    // parents. The result is false when the open fails or fewer bytes than given are accepted; an
    // existing log is replaced, not extended.
    bool writeLog(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(logPath).path());
        QFile f(logPath);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // A new client is made for each call and lives to the end of the `run()` expression, so it
    // outlasts the submission. An outcome without a value comes back as a default-constructed
    // result.
    SupportSubmitResult submit(bool anonymous, bool attachLogs, SupportContext context = {},
                               QString description = QStringLiteral("It keeps disconnecting"))
    {
        auto out = run(service()->submitTicket(anonymous, attachLogs, context, description, SupportType::Connection));
        return out.value.value_or(SupportSubmitResult{});
    }
    // Listing and creating tickets share one route, so the method has to be named; otherwise a
    // later GET could be taken for the submission.
    Json lastTicketBody() { return last(kTickets, "POST").json(); }
};

} // namespace

// Qt Test calls each private slot as a test and runs it once per row where a slot of the same name
// ending in `_data` exists. Every test slot builds its own fixture, so backend state, session and
// log file do not carry over from one test or row to the next.
class SupportServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unreadCount_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");  // -1: the refresh fails and the previous count (7) stays
        // A missing or null count reads as 0, while a count of another kind, or a reply that is no
        // JSON object, is a failure. The two must stay apart: the first clears the badge value,
        // the second leaves it alone.
        QTest::newRow("no count") << QByteArray("{}") << 0;
        QTest::newRow("null") << QByteArray(R"({"count":null})") << 0;
        // The fraction is cut off, not rounded: 2.9 gives 2.
        QTest::newRow("decimal") << QByteArray(R"({"count":2.9})") << 2;
        QTest::newRow("integer") << QByteArray(R"({"count":4})") << 4;
        QTest::newRow("text") << QByteArray(R"({"count":"3"})") << -1;
        QTest::newRow("not JSON") << QByteArray("<html>") << -1;
        QTest::newRow("a list") << QByteArray("[3]") << -1;
    }
    // Starts from a known count of 7, so a refresh that fails (7 stays) can be told from one that
    // reads 0.
    void unreadCount()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        SupportFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        test::FakeAppLifecycle lifecycle;
        SupportProvider provider(lifecycle, rig.logPath);
        // Must be in place before the account is attached, because attaching a signed-in account
        // sends the first read at once.
        rig.backend().setFault(kUnread, Fault::reply(200, R"({"count":7})").once());
        provider.attachAccount(rig.account.get());
        QTRY_COMPARE(provider.unreadCount(), 7);

        rig.backend().setFault(kUnread, Fault::reply(200, reply).once());
        // `refreshCount()` finishes normally in the failing rows too; a bad reply shows only in
        // the count that did not move.
        QVERIFY(run(provider.refreshCount()).ok());
        // One hit from attaching and one from the explicit refresh. Without this check, a refresh
        // that sent nothing would pass the rows that expect 7.
        QCOMPARE(rig.backend().hits(kUnread), 2);
        QCOMPARE(provider.unreadCount(), count < 0 ? 7 : count);
    }

    void signedOutSendsNothing()
    {
        SupportFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(!rig.account->hasSession());
        auto service = rig.service();
        QVERIFY(!service->signedIn());
        // The unread count is the one read that does not fail when signed out: it answers 0, while
        // listing, reading and posting fail with `SupportNotLoggedIn`, and a submission reports
        // `ok` false.
        const auto count = run(service->getUnreadCount());
        QVERIFY(count.ok());
        QCOMPARE(*count.value, 0);
        QVERIFY(run(service->listMyTickets()).failure<SupportNotLoggedIn>());
        QVERIFY(run(service->getTicket(QStringLiteral("tk-1042"))).failure<SupportNotLoggedIn>());
        QVERIFY(run(service->postMessage(QStringLiteral("tk-1042"), QStringLiteral("hello"))).failure<SupportNotLoggedIn>());
        QVERIFY(!rig.submit(false, true).ok);
        // Goes through everything the backend recorded, since a request to a support route other
        // than the ones named above would break the rule as well.
        for (const auto& r : rig.backend().requests())
            QVERIFY2(!r.route.startsWith(QLatin1String("/v1/support")), r.path.constData());
    }

    void listsAndReadsTickets()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        auto service = rig.service();
        const auto list = run(service->listMyTickets());
        QVERIFY2(list.ok(), qPrintable(list.describe()));
        // The client asks for tickets of every status by name, so closed ones such as tk-1017
        // below are part of the list.
        QCOMPARE(rig.last(kTickets, "GET").queryValue(QStringLiteral("status")), QStringLiteral("all"));
        QCOMPARE(list.value->size(), 3);
        const auto thread = run(service->getTicket(QStringLiteral("tk-1017")));
        QVERIFY2(thread.ok(), qPrintable(thread.describe()));
        QCOMPARE(thread.value->ticket.number, 1017);
        QVERIFY(thread.value->isClosed());
        QCOMPARE(thread.value->messages.size(), 3);
        QVERIFY(thread.value->messages.last().isSystem());
        // Every support request carries the client's User-Agent and the bearer token.
        const RecordedRequest r = rig.last(kTicket);
        QVERIFY(r.header("User-Agent").startsWith("tarvex-windows/"));
        // Compared with the token the session holds now, so a client that kept an earlier copy
        // would be caught.
        QCOMPARE(r.header("Authorization"), "Bearer " + rig.account->session()->accessToken.toUtf8());

        QVERIFY(run(service->postMessage(QStringLiteral("tk-1042"), QStringLiteral("Amsterdam is fine"))).ok());
        const RecordedRequest post = rig.last(kMessages);
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
        // Compared byte for byte: the body is compact JSON with the one key `body`, and the ticket
        // id travels in the path alone.
        QCOMPARE(post.body, QByteArray(R"({"body":"Amsterdam is fine"})"));
    }

    // Reads and posts hand their failures on by type: an HTTP status becomes `SupportHttpError`, a
    // reply of the wrong shape becomes `JsonError`. Each fault is set for one request, so the next
    // call starts clean.
    void failuresReachTheCaller()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        auto service = rig.service();
        const auto missing = run(service->getTicket(QStringLiteral("no-such-ticket")));
        QCOMPARE(missing.failure<SupportHttpError>().value().status(), 404);
        // The message is built from the status number, 404 giving `http_404`.
        QCOMPARE(missing.failure<SupportHttpError>()->message(), QStringLiteral("http_404"));
        rig.backend().setFault(kTickets, Fault::reply(503, R"({"error":"maintenance"})").once());
        QCOMPARE(run(service->listMyTickets()).failure<SupportHttpError>().value().status(), 503);
        rig.backend().setFault(kTickets, Fault::nonJson().once());
        QVERIFY(!run(service->listMyTickets()).ok());
        // The status is 200 and the text is valid JSON, but the id is a number where the ticket
        // needs a text. Such a reply has to fail instead of giving a half-filled ticket.
        rig.backend().setFault(kTicket, Fault::reply(200, R"({"ticket":{"id":5}})").once());
        QVERIFY(run(service->getTicket(QStringLiteral("tk-1042"))).failure<JsonError>());
    }

    // A 401 makes one token refresh and one repeat; a second 401 is the failure.
    void unauthorizedRefreshesOnce()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        auto service = rig.service();
        // Copied before the call, because the refresh replaces the token in the session and the
        // first try can then no longer be checked.
        const QString oldToken = rig.account->session()->accessToken;
        rig.backend().setFault(kTickets, Fault::reply(401, R"({"error":"unauthorized"})").once());
        const auto list = run(service->listMyTickets());
        QVERIFY2(list.ok(), qPrintable(list.describe()));
        QCOMPARE(rig.backend().hits(kRefresh), 1);
        // Both tries are kept in order: the first must carry the old token, the repeat the one
        // that the refresh brought.
        const auto tries = rig.backend().requestsTo(kTickets, "GET");
        QCOMPARE(tries.size(), 2);
        QCOMPARE(tries[0].header("Authorization"), "Bearer " + oldToken.toUtf8());
        QCOMPARE(tries[1].header("Authorization"), "Bearer " + rig.account->session()->accessToken.toUtf8());
        // Makes sure the refresh really changed the token; if it had handed back the same one, the
        // two comparisons above would prove nothing.
        QVERIFY(tries[0].header("Authorization") != tries[1].header("Authorization"));

        // Sets the hit counts back to zero, so the 1 and 2 expected below belong to this second
        // part alone.
        rig.backend().clearRequests();
        // Two 401 replies cover the first try and its repeat. A client that went on refreshing
        // would get a normal answer at the third try and succeed, which the checks below rule out.
        rig.backend().setFault(kTickets, Fault::reply(401, R"({"error":"unauthorized"})").count(2));
        const auto twice = run(service->listMyTickets());
        // A lasting 401 arrives as `ApiException`, not as the `SupportHttpError` that a 404 or 503
        // gives, so callers have to handle both types.
        const auto failure = twice.failure<ApiException>();
        QVERIFY2(failure, qPrintable(twice.describe()));
        QCOMPARE(failure->message(), QStringLiteral("unauthorized"));
        QCOMPARE(failure->status(), 401);
        QCOMPARE(rig.backend().hits(kRefresh), 1);
        QCOMPARE(rig.backend().hits(kTickets, "GET"), 2);

        // The submission turns the second 401 into `ok` false.
        rig.backend().clearRequests();
        rig.backend().setFault(kTickets, Fault::reply(401).onMethod("POST").count(2));
        QVERIFY(!rig.submit(false, false).ok);
        QCOMPARE(rig.backend().hits(kRefresh), 1);
        QCOMPARE(rig.backend().hits(kTickets, "POST"), 2);
    }

    // An id may hold characters that mean something in a URL. They must be escaped, or `/` would
    // start a new segment and `?` or `#` would end the path.
    void ticketIdIsOnePathSegment()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        Ticket odd;
        odd.id = QStringLiteral("a/b c?d#e'(f)!*~");
        odd.number = 77;
        odd.subject = QStringLiteral("odd");
        // Put straight into the backend's data, so finding the ticket shows that the escaped id
        // decodes to exactly this text.
        rig.demo().tickets.append(odd);
        auto service = rig.service();
        const auto thread = run(service->getTicket(odd.id));
        QVERIFY2(thread.ok(), qPrintable(thread.describe()));
        QCOMPARE(thread.value->ticket.number, 77);
        // Slash, space, question mark and hash become %2F, %20, %3F and %23, while the quote,
        // brackets, `!`, `*` and `~` stay as they are, the same set that `encodeURIComponent`
        // leaves alone.
        QCOMPARE(rig.last(kTicket).path, QByteArray("/api/v1/support/tickets/a%2Fb%20c%3Fd%23e'(f)!*~"));
        QVERIFY(run(service->postMessage(odd.id, QStringLiteral("hi"))).ok());
        QCOMPARE(rig.last(kMessages).path, QByteArray("/api/v1/support/tickets/a%2Fb%20c%3Fd%23e'(f)!*~/messages"));
    }

    void requestTimeLimit_data()
    {
        QTest::addColumn<int>("kind");  // 0: a late head, 1: a slow body, 2: silence
        QTest::newRow("late head") << 0;
        QTest::newRow("slow body") << 1;
        QTest::newRow("silence") << 2;
    }
    // The limit covers the whole request: waiting for the head, reading a body that keeps
    // trickling in, and a server that never answers must all end in the same timeout.
    void requestTimeLimit()
    {
        QFETCH(int, kind);
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        // Has to come before `service()` below, which hands over the options as they stand at that
        // moment.
        rig.options.requestLimit = std::chrono::milliseconds(300);
        Fault f = kind == 0 ? Fault::delay(3000) : kind == 1 ? Fault::slowBody(20, 100) : Fault::silent();
        rig.backend().setFault(kTickets, f.once());
        QElapsedTimer t;
        t.start();
        const auto out = run(rig.service()->listMyTickets(), 5000);
        const auto failure = out.failure<HttpFailure>();
        QVERIFY2(failure, qPrintable(out.describe()));
        QCOMPARE(failure->kind(), HttpFailure::Kind::Timeout);
        // Half the 3000 ms delay of the late head, so the call cannot have ended by simply waiting
        // for the reply; five times the 300 ms limit, so a busy machine still passes.
        QVERIFY2(t.elapsed() < 1500, QByteArray::number(t.elapsed()).constData());
    }

    // The subject is derived from the description: the type in brackets, then the text trimmed and
    // with each run of white space made one space. The body keeps the description exactly as
    // typed.
    void submissionBody()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        SupportContext context;
        context.appVersion = QStringLiteral("tarvex-windows/0.1.19");
        context.tunnelState = QStringLiteral("connected");
        context.email = QStringLiteral("demo@tarvex.test");
        const auto result = rig.submit(false, false, context, QStringLiteral("  It keeps\n\n disconnecting  "));
        QVERIFY(result.ok);
        QVERIFY(result.number);
        // The number in the result is the one the backend gave the ticket it has just stored, not
        // one made up by the client.
        QCOMPARE(rig.demo().tickets.last().number, *result.number);
        const RecordedRequest r = rig.last(kTickets, "POST");
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // An exact comparison, so key order and spelling count too. `platform` is filled in by the
        // client, as the test's context does not set it.
        QCOMPARE(r.body, QByteArray(R"({"subject":"[Connection] It keeps disconnecting","category":"connection",)"
                                    R"("body":"  It keeps\n\n disconnecting  ","context":{"app_version":"tarvex-windows/0.1.19",)"
                                    R"("platform":"windows","tunnel_state":"connected","email":"demo@tarvex.test"}})"));

        QVERIFY(rig.submit(true, false).ok);
        const Json anonymous = rig.lastTicketBody();
        QVERIFY(anonymous["anonymous"] == Json(true));
        // Positions 0 and 3 are looked at: `anonymous` follows `subject`, `category` and `body`.
        // The key order is part of what this test holds fixed.
        QCOMPARE(std::vector<std::string>({anonymous.begin().key(), std::next(anonymous.begin(), 3).key()}),
                 std::vector<std::string>({"subject", "anonymous"}));
    }

    void submissionLogs_data()
    {
        QTest::addColumn<bool>("attach");
        QTest::addColumn<int>("lines");   // -1: no file, -2: not UTF-8
        QTest::addColumn<QString>("logs"); // empty: no "logs" key
        QTest::newRow("501 lines send 2 to 501") << true << 501 << QString::fromLatin1(numberedLines(501).mid(14).chopped(1));
        QTest::newRow("500 lines send all") << true << 500 << QString::fromLatin1(numberedLines(500).chopped(1));
        QTest::newRow("not asked for") << false << 10 << QString();
        QTest::newRow("no file") << true << -1 << QString();
        QTest::newRow("empty file") << true << 0 << QString();
        // One bad byte sequence leaves out the whole log, even though the first line of that file
        // is readable.
        QTest::newRow("not UTF-8") << true << -2 << QString();
    }
    void submissionLogs()
    {
        QFETCH(bool, attach);
        QFETCH(int, lines);
        QFETCH(QString, logs);
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        // A value of -1 takes neither branch, so the log file is never created.
        if (lines >= 0)
            QVERIFY(rig.writeLog(numberedLines(lines)));
        else if (lines == -2)
            QVERIFY(rig.writeLog("fine\n\xc3\x28 broken\n"));
        // The ticket must go through in every row: a log that is absent, empty or unreadable costs
        // the attachment, not the submission.
        QVERIFY(rig.submit(false, attach).ok);
        const Json body = rig.lastTicketBody();
        // Without a log the key is left out altogether; an empty string under `logs` would fail
        // here.
        if (logs.isEmpty())
            QVERIFY(!body.contains("logs"));
        else
            QCOMPARE(QString::fromStdString(body["logs"].get<std::string>()), logs);
    }

    void submissionWithoutLocalDataFolder()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        // No local-data folder: no log, and nothing is read relative to the working folder.
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(rig.dir.path()));
        // The working folder belongs to the whole process, so later tests would inherit the
        // change. The guard is declared after the fixture and therefore runs first, before the
        // fixture's folder goes away.
        auto restore = qScopeGuard([cwd] { QDir::setCurrent(cwd); });
        // A decoy at the place a relative path would lead to. If a missing folder were treated as
        // an empty one, this file would be read and sent.
        QDir().mkpath(QStringLiteral("tarvex"));
        QFile stray(QStringLiteral("tarvex/tarvex.log"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("stray\n");
        stray.close();
        SupportService service(rig.account.get(), std::nullopt, rig.options);
        const auto tail = run(service.readDesktopLogTail());
        QVERIFY(tail.ok());
        // No log is a success with an empty value, not a failure, which lets the submission below
        // carry on without one.
        QCOMPARE(*tail.value, std::nullopt);
        QVERIFY(run(service.submitTicket(false, true, {}, QStringLiteral("0123456789"), SupportType::Other)).value->ok);
        QVERIFY(!rig.lastTicketBody().contains("logs"));
    }

    // The status alone decides `ok`. The reply body can only add the ticket number, and a body
    // that cannot be read leaves the number out without turning an accepted ticket into a failure.
    void submissionReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("number");  // -1: none
        QTest::newRow("number") << 201 << QByteArray(R"({"id":"tk_9","number":42})") << true << 42;
        QTest::newRow("decimal number") << 200 << QByteArray(R"({"number":42.5})") << true << 42;
        QTest::newRow("not JSON") << 200 << QByteArray("accepted") << true << -1;
        QTest::newRow("empty") << 204 << QByteArray() << true << -1;
        // The reply is read as a whole, so an id of the wrong kind also costs the number 42 that
        // stands beside it.
        QTest::newRow("id of another kind") << 201 << QByteArray(R"({"id":9,"number":42})") << true << -1;
        QTest::newRow("refused") << 400 << QByteArray(R"({"error":"invalid_input"})") << false << -1;
        QTest::newRow("server error") << 500 << QByteArray() << false << -1;
    }
    void submissionReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(int, number);
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        rig.backend().setFault(kTickets, Fault::reply(status, reply).onMethod("POST").once());
        const auto result = rig.submit(false, false);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.number, number < 0 ? std::nullopt : std::optional<qint64>(number));
    }

    // Covers the two failures that come with no HTTP status: a server that stays silent until the
    // limit runs out, and one that cannot be reached.
    void submissionFailsWithoutThrowing()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        rig.options.requestLimit = std::chrono::milliseconds(200);
        rig.backend().setFault(kTickets, Fault::silent().onMethod("POST").once());
        QVERIFY(!rig.submit(false, false).ok);
        // Comes last because the backend of this fixture answers nothing afterwards.
        rig.backend().stop();
        QVERIFY(!rig.submit(false, false).ok);
    }

    // Signing in or out does not reach the provider by itself; each change is followed by
    // `attachAccount()`, which starts or stops the polling.
    void pollingFollowsTheSession()
    {
        SupportFixture rig;
        test::FakeAppLifecycle lifecycle;
        SupportProvider::Options options;
        options.pollPeriod = std::chrono::milliseconds(150);
        SupportProvider provider(lifecycle, rig.logPath, options);
        provider.attachAccount(rig.account.get());
        QVERIFY(!provider.polling());
        QVERIFY(provider.service());
        // More than two poll periods of 150 ms, so a timer running without a session would have
        // sent something by now.
        QTest::qWait(400);
        QCOMPARE(rig.backend().hits(kUnread), 0);

        QVERIFY(rig.adoptDemoSession());
        QSignalSpy changed(&provider, &SupportProvider::changed);
        provider.attachAccount(rig.account.get());
        QVERIFY(provider.polling());
        const int unread = rig.backend().state().unreadCount(rig.demo());
        QVERIFY(unread > 0);
        QTRY_COMPARE(provider.unreadCount(), unread);
        QCOMPARE(changed.size(), 1);
        // The first read plus at least two ticks. These bring the same count, and `changed` stays
        // silent for them, as the total of 2 after the sign-out shows.
        QTRY_VERIFY(rig.backend().hits(kUnread) >= 3);
        // Re-attaching while signed in starts nothing new.
        const int before = rig.backend().hits(kUnread);
        provider.attachAccount(rig.account.get());
        QCOMPARE(rig.backend().hits(kUnread), before);

        rig.account->logout();
        provider.attachAccount(rig.account.get());
        QVERIFY(!provider.polling());
        QCOMPARE(provider.unreadCount(), 0);
        QCOMPARE(changed.size(), 2);
        // Gives a request already on its way time to arrive, so that it is counted in the baseline
        // and not mistaken for a new one.
        QTest::qWait(50);
        const int afterSignOut = rig.backend().hits(kUnread);
        QTest::qWait(400);
        // A return to the foreground normally refreshes the count; while signed out it must send
        // nothing.
        lifecycle.moveTo(State::Hidden);
        lifecycle.moveTo(State::Resumed);
        QTest::qWait(50);
        QCOMPARE(rig.backend().hits(kUnread), afterSignOut);

        // The next sign-in reads the count at once.
        QVERIFY(rig.adoptDemoSession());
        provider.attachAccount(rig.account.get());
        QTRY_COMPARE(provider.unreadCount(), unread);
    }

    void returnToForegroundRefreshes()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        test::FakeAppLifecycle lifecycle;
        SupportProvider provider(lifecycle, rig.logPath);  // 60-second ticks: none in this test
        provider.attachAccount(rig.account.get());
        QTRY_COMPARE(rig.backend().hits(kUnread), 1);
        // The three states on the way to the background must not read the count; only the return
        // does.
        lifecycle.send(State::Inactive);
        lifecycle.send(State::Hidden);
        lifecycle.send(State::Paused);
        QTest::qWait(100);
        QCOMPARE(rig.backend().hits(kUnread), 1);
        // Set after the first read has been counted, so this reply goes to the read that `Resumed`
        // triggers.
        rig.backend().setFault(kUnread, Fault::reply(200, R"({"count":5})").once());
        lifecycle.send(State::Resumed);
        QTRY_COMPARE(provider.unreadCount(), 5);
        QCOMPARE(rig.backend().hits(kUnread), 2);
    }

    // A count read before a sign-out does not land after it.
    void lateCountAfterSignOutIsDropped()
    {
        SupportFixture rig;
        QVERIFY(rig.adoptDemoSession());
        test::FakeAppLifecycle lifecycle;
        SupportProvider provider(lifecycle, rig.logPath);
        // The reply is held back for 300 ms, which leaves room to sign out while the read is under
        // way.
        rig.backend().setFault(kUnread, Fault::reply(200, R"({"count":9})").after(300).once());
        provider.attachAccount(rig.account.get());
        // Waits until the backend has the request. Signing out earlier could mean that nothing was
        // sent and there was no late reply to drop.
        QTRY_COMPARE(rig.backend().hits(kUnread), 1);
        rig.account->logout();
        provider.attachAccount(rig.account.get());
        // Twice the delay of the reply, so the 9 has had time to arrive and would show if it were
        // accepted.
        QTest::qWait(600);
        QCOMPARE(provider.unreadCount(), 0);
    }
};

// Starts an application object without a GUI, enough for the timers and network calls used here.
// As the test class is declared in a .cpp file, its .moc file has to be included below it.
QTEST_GUILESS_MAIN(SupportServiceTest)
#include "SupportServiceTest.moc"
