// The announcement client and state object against the stand-in backend:
// the language, the list and its failures, the dismissal, the token rules
// and the polling while signed in.

#include "fixtures/AccountFixture.h"
#include "fakes/FakeAppLifecycle.h"
#include "support/AnnouncementProvider.h"
#include "support/AnnouncementService.h"

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::standin;
using tarvex::test::run;
using State = AppLifecycle::State;

namespace {

// Runs the announcement service and the state object built on it against an in-process backend,
// then judges them by the requests the backend recorded and by the list left in the provider. Each
// test builds its own AnnouncementFixture, so faults, sessions and hit counts start fresh. start()
// signs in, attaches the account and waits for the first list; tests that need a say in the first
// request, or no provider traffic, call adoptDemoSession() or nothing instead. Faults have to be
// set before the call they are meant for, and recorded requests cleared before a count that should
// leave out the first list.
constexpr auto kList = "/v1/me/announcements";
// A route pattern with a placeholder, used for faults and hit counts. The recorded path differs
// from it: it has the /api prefix and the real id, as dismissal() checks.
constexpr auto kDismiss = "/v1/me/announcements/:id/dismiss";
constexpr auto kRefresh = "/v1/auth/refresh";

Json item(const char* id, const char* locale, const char* title)
{
    return Json{{"id", id}, {"locale", locale}, {"title", title}};
}

// The provider is built here but not attached, so a test can set faults before the first list
// request. It is the last member and therefore destroyed first, before the lifecycle and before
// the account that the base class holds.
struct AnnouncementFixture : test::AccountFixture {
    test::FakeAppLifecycle lifecycle;
    std::unique_ptr<AnnouncementProvider> provider;

    // With 60 seconds between polls, no timed poll disturbs the tests that count exact hits.
    // pollingFollowsTheSession() passes 150 ms to see the ticks.
    explicit AnnouncementFixture(std::chrono::milliseconds pollPeriod = std::chrono::seconds(60)) : AccountFixture(defaultTimings)
    {
        // Three entries, but the English list has two: "a1" is stored once per language under the
        // same id. start() waits for exactly two items, so another English entry here would make
        // it time out.
        backend().state().announcements = Json::array({item("a1", "en", "First"), item("a2", "en", "Second"),
                                                       item("a1", "ru", "Первое")});
        AnnouncementProvider::Options options;
        options.pollPeriod = pollPeriod;
        // Longer than the 300 and 500 ms delays the tests put on replies, so a slow answer to the
        // provider still counts as an answer.
        options.requestLimit = std::chrono::milliseconds(1500);
        provider = std::make_unique<AnnouncementProvider>(lifecycle, options);
    }
    // Keeps the provider's order, so comparing with a list checks the order as well as the
    // content.
    QStringList ids() const
    {
        QStringList out;
        for (const auto& a : provider->items())
            out << a.id;
        return out;
    }
    // Signs in, attaches and waits for the first list.
    bool start()
    {
        // The session has to exist before attaching: an account attached while signed out sends no
        // list request, and the wait below would run out.
        if (!adoptDemoSession())
            return false;
        provider->attachAccount(account.get());
        // Gives false after 5 seconds without the two items, which is why callers wrap start() in
        // QVERIFY.
        return QTest::qWaitFor([&] { return provider->items().size() == 2; }, 5000);
    }
};

} // namespace

// Qt Test runs the private slots as test functions. One whose name ends in _data fills the table
// for its namesake, which then runs once per row with a new fixture.
class AnnouncementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheListInTheLanguage()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.start());
        QCOMPARE(rig.ids(), QStringList({"a1", "a2"}));
        QCOMPARE(rig.provider->top()->title, QStringLiteral("First"));
        const RecordedRequest first = rig.last(kList);
        // No language was set yet, so "en" is what the provider asks for by default.
        QCOMPARE(first.queryValue(QStringLiteral("lang")), QStringLiteral("en"));
        // Not the client's User-Agent.
        QVERIFY2(!first.header("User-Agent").startsWith("tarvex-"), first.header("User-Agent").constData());
        QCOMPARE(first.header("Authorization"), "Bearer " + rig.account->session()->accessToken.toUtf8());

        // Drops the request made by start(), so that the language change must account for exactly
        // one hit.
        rig.backend().clearRequests();
        rig.provider->setLanguage(QStringLiteral("ru"));
        QTRY_COMPARE(rig.provider->top()->title, QStringLiteral("Первое"));
        QCOMPARE(rig.backend().hits(kList), 1);
        QCOMPARE(rig.last(kList).queryValue(QStringLiteral("lang")), QStringLiteral("ru"));
        // Neither the same language again nor an empty one may cause a request. The wait gives a
        // wrongly sent one time to arrive before the count is compared.
        rig.provider->setLanguage(QStringLiteral("ru"));
        rig.provider->setLanguage(QString());
        QTest::qWait(100);
        QCOMPARE(rig.backend().hits(kList), 1);
    }

    void languageQueryIsEncodedAndOptional()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.adoptDemoSession());
        AnnouncementService service(rig.account.get());
        QVERIFY(run(service.fetch(QStringLiteral("pt+BR&x"))).ok());
        // The plus becomes %2B and the ampersand %26. Sent raw, the ampersand would end the value
        // and begin a second parameter.
        QCOMPARE(rig.last(kList).query, QByteArray("lang=pt%2BBR%26x"));
        QVERIFY(run(service.fetch(QString())).ok());
        // An empty language leaves out the whole parameter, not just its value.
        QCOMPARE(rig.last(kList).query, QByteArray());
    }

    void failedRefreshKeepsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        // The first item is good, the second has no id. The whole reply is refused, otherwise "n1"
        // would replace the old list.
        QTest::newRow("item without id") << 200 << QByteArray(R"({"announcements":[{"id":"n1"},{"title":"no id"}]})");
        QTest::newRow("list of another kind") << 200 << QByteArray(R"({"announcements":"none"})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("server error") << 500 << QByteArray("{}");
    }
    void failedRefreshKeepsTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        AnnouncementFixture rig;
        QVERIFY(rig.start());
        // Created after start(), so the signal for the first list is not counted.
        QSignalSpy changed(rig.provider.get(), &AnnouncementProvider::changed);
        rig.backend().setFault(kList, Fault::reply(status, reply).once());
        // The task ends well even though the fetch failed: the provider keeps the failure to
        // itself. That is why the test looks at the list and the signal count instead.
        QVERIFY(run(rig.provider->refreshList()).ok());
        QCOMPARE(rig.ids(), QStringList({"a1", "a2"}));
        QCOMPARE(changed.size(), 0);
    }

    // Unlike the provider, the service hands failures to its caller: an error status as
    // ApiException, a missing answer as HttpFailure.
    void serviceFailures()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.adoptDemoSession());
        // A short limit only where the answer must not come: an answer that
        // must come takes the service's own limit, which a loaded machine keeps.
        AnnouncementService service(rig.account.get());
        AnnouncementService impatient(rig.account.get(), std::chrono::milliseconds(300));
        rig.backend().setFault(kList, Fault::reply(503).once());
        const auto http = run(service.fetch(QStringLiteral("en")));
        QCOMPARE(http.failure<ApiException>().value().message(), QStringLiteral("http_503"));
        QCOMPARE(http.failure<ApiException>()->status(), 503);
        rig.backend().setFault(kList, Fault::silent().once());
        QCOMPARE(run(impatient.fetch(QStringLiteral("en"))).failure<HttpFailure>().value().kind(), HttpFailure::Kind::Timeout);
        const auto empty = run(service.fetch(QStringLiteral("en")));
        QVERIFY(empty.ok());
        // An object without the "announcements" key is an empty list and no failure.
        rig.backend().setFault(kList, Fault::reply(200, "{}").once());
        QVERIFY(run(service.fetch(QStringLiteral("en"))).value->isEmpty());
    }

    // A backend that takes the request and never answers: each request is
    // closed at its limit, so polls never pile up open connections (the
    // HTTP stack has six per host; the seventh would wait for ever).
    void requestsThatTimeOutAreClosed_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("dismissal");
        QTest::newRow("list") << QString::fromLatin1(kList) << false;
        QTest::newRow("dismissal") << QString::fromLatin1(kDismiss) << true;
    }
    void requestsThatTimeOutAreClosed()
    {
        QFETCH(QString, route);
        QFETCH(bool, dismissal);
        AnnouncementFixture rig;
        QVERIFY(rig.adoptDemoSession());
        AnnouncementService service(rig.account.get(), std::chrono::milliseconds(200));
        // Set without once(), so it holds for all eight rounds until clearFaults().
        rig.backend().setFault(route, Fault::silent());
        for (int i = 0; i < 8; ++i) {
            if (dismissal) {
                const auto r = run(service.dismiss(QStringLiteral("a1")));
                QCOMPARE(r.failure<HttpFailure>().value().kind(), HttpFailure::Kind::Timeout);
            } else {
                const auto r = run(service.fetch(QStringLiteral("en")));
                QCOMPARE(r.failure<HttpFailure>().value().kind(), HttpFailure::Kind::Timeout);
            }
            // Waits until the backend sees the connection closed. The client reporting a timeout
            // does not yet prove that.
            QTRY_COMPARE(rig.backend().silentOpen(), 0);
        }
        // A request stuck in the client's queue would also end in a timeout, but the backend would
        // not have counted it. Eight hits show that all eight went out.
        QCOMPARE(rig.backend().hits(route), 8);
        rig.backend().clearFaults();
        // The answer that must come, within the service's own limit.
        AnnouncementService patient(rig.account.get());
        if (dismissal)
            QVERIFY(run(patient.dismiss(QStringLiteral("a1"))).ok());
        else
            QCOMPARE(run(patient.fetch(QStringLiteral("en"))).value->size(), 2);
    }

    void unauthorizedRefreshesOnce()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.start());
        rig.backend().clearRequests();
        // One 401 leads to one token refresh and one repeat of the request, hence one refresh hit
        // and two list hits.
        rig.backend().setFault(kList, Fault::reply(401).once());
        AnnouncementService service(rig.account.get());
        QVERIFY(run(service.fetch(QStringLiteral("en"))).ok());
        QCOMPARE(rig.backend().hits(kRefresh), 1);
        QCOMPARE(rig.backend().hits(kList), 2);
        // Now the repeat is refused as well. The service gives up with "unauthorized" and does not
        // refresh again: the count goes from 1 to 2, one refresh for this whole fetch.
        rig.backend().setFault(kList, Fault::reply(401).count(2));
        const auto twice = run(service.fetch(QStringLiteral("en")));
        QCOMPARE(twice.failure<ApiException>().value().message(), QStringLiteral("unauthorized"));
        QCOMPARE(rig.backend().hits(kRefresh), 2);
    }

    void dismissal()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.start());
        QSignalSpy changed(rig.provider.get(), &AnnouncementProvider::changed);
        // Not awaited, and the two checks below do not wait either: the item has to leave the list
        // before the backend has answered.
        rig.provider->dismiss(QStringLiteral("a1"));
        // Gone at once, the next one on top.
        QCOMPARE(rig.ids(), QStringList({"a2"}));
        QCOMPARE(changed.size(), 1);
        QTRY_COMPARE(rig.backend().hits(kDismiss, "POST"), 1);
        const RecordedRequest r = rig.last(kDismiss);
        QCOMPARE(r.path, QByteArray("/api/v1/me/announcements/a1/dismiss"));
        QVERIFY(r.body.isEmpty());
        QVERIFY(r.header("Content-Type").isEmpty());
        // Waits until the backend has stored the dismissal. A list read before that could still
        // contain "a1", and the last check would then say nothing about the backend's own list.
        QTRY_VERIFY(rig.demo().dismissedAnnouncements.contains(QStringLiteral("a1")));
        QVERIFY(run(rig.provider->refreshList()).ok());
        QCOMPARE(rig.ids(), QStringList({"a2"}));
    }

    void failedDismissalComesBack()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.start());
        rig.backend().setFault(kDismiss, Fault::reply(500).once());
        // Ends well despite the 500. The item stays hidden after the failure and returns, in its
        // old place, with the next list read.
        QVERIFY(run(rig.provider->dismissAnnouncement(QStringLiteral("a2"))).ok());
        QCOMPARE(rig.ids(), QStringList({"a1"}));
        QVERIFY(run(rig.provider->refreshList()).ok());
        QCOMPARE(rig.ids(), QStringList({"a1", "a2"}));
    }

    // A list read while the backend still holds a closing lists the closed
    // one: it stays closed while the closing is on its way, and comes back
    // only when the backend refused it.
    void aListReadWhileClosingLeavesItClosed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("afterwards");
        // Status 0 stands for no error: the dismissal is merely delayed and then accepted.
        QTest::newRow("taken") << 0 << QStringList({"a2"});
        QTest::newRow("refused") << 500 << QStringList({"a1", "a2"});
    }
    void aListReadWhileClosingLeavesItClosed()
    {
        QFETCH(int, status);
        QFETCH(QStringList, afterwards);
        AnnouncementFixture rig;
        QVERIFY(rig.start());
        // Both rows hold the POST for 500 ms, which leaves room to read a list in the meantime.
        Fault slow = status ? Fault::reply(status).after(500) : Fault::delay(500);
        rig.backend().setFault(kDismiss, slow.onMethod("POST").once());
        // The task is kept and not awaited yet, so the request is under way while the test goes
        // on.
        QCoro::Task<void> closing = rig.provider->dismissAnnouncement(QStringLiteral("a1"));
        QTRY_COMPARE(rig.backend().hits(kDismiss, "POST"), 1);
        // A language change, a tick or a return to the foreground reads now.
        QVERIFY(run(rig.provider->refreshList()).ok());
        // Shows that the backend had not applied the dismissal when the list was read. So "a1" was
        // still in the reply, and the provider itself left it out.
        QVERIFY(!rig.demo().dismissedAnnouncements.contains(QStringLiteral("a1")));
        QCOMPARE(rig.ids(), QStringList({"a2"}));
        // A task can be moved but not copied, hence the move. After this the outcome is known, and
        // the next read follows the backend again.
        QVERIFY(run(std::move(closing)).ok());
        QVERIFY(run(rig.provider->refreshList()).ok());
        QCOMPARE(rig.ids(), afterwards);
    }

    void dismissalIdIsOneSegment()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.adoptDemoSession());
        rig.backend().state().announcements.push_back(item("x/y z", "en", "Odd"));
        AnnouncementService service(rig.account.get());
        const auto out = run(service.dismiss(QStringLiteral("x/y z")));
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        // The slash is sent as %2F and the space as %20. A raw slash would split the id into two
        // path segments, and the address would no longer fit the route pattern.
        QCOMPARE(rig.last(kDismiss).path, QByteArray("/api/v1/me/announcements/x%2Fy%20z/dismiss"));
    }

    void signedOutSendsNothing()
    {
        AnnouncementFixture rig;
        AnnouncementService service(rig.account.get());
        QVERIFY(run(service.fetch(QStringLiteral("en"))).value->isEmpty());
        // Signed out, dismiss() succeeds with the value false, and fetch() above succeeds with an
        // empty list. Neither is reported as a failure.
        QCOMPARE(*run(service.dismiss(QStringLiteral("a1"))).value, false);
        // From here on the provider gets the events that normally cause a read: attaching, a
        // language change, a return to the foreground and a direct refresh.
        rig.provider->attachAccount(rig.account.get());
        rig.provider->setLanguage(QStringLiteral("fa"));
        rig.lifecycle.send(State::Resumed);
        QVERIFY(run(rig.provider->refreshList()).ok());
        QTest::qWait(100);
        QCOMPARE(rig.backend().hits(kList), 0);
        QCOMPARE(rig.backend().hits(kDismiss), 0);
    }

    void pollingFollowsTheSession()
    {
        AnnouncementFixture rig(std::chrono::milliseconds(150));
        QVERIFY(rig.start());
        QVERIFY(rig.provider->polling());
        // start() needs just one list request, so three hits mean that the timer has fired.
        QTRY_VERIFY(rig.backend().hits(kList) >= 3);
        rig.lifecycle.moveTo(State::Hidden);
        const int hidden = rig.backend().hits(kList);
        rig.lifecycle.moveTo(State::Resumed);
        QTRY_VERIFY(rig.backend().hits(kList) > hidden);

        QSignalSpy changed(rig.provider.get(), &AnnouncementProvider::changed);
        rig.account->logout();
        // Attaching the same account again after logout() makes the provider drop its state. The
        // checks that follow do not wait, so polling and items must be gone when this call
        // returns.
        rig.provider->attachAccount(rig.account.get());
        QVERIFY(!rig.provider->polling());
        QVERIFY(rig.provider->items().isEmpty());
        QVERIFY(!rig.provider->top());
        // Without a top item the property is an invalid QVariant, which QML sees as undefined.
        QVERIFY(!rig.provider->property("top").isValid());
        QVERIFY(changed.size() >= 1);
        // Lets a request that was already on its way arrive before the count is taken.
        QTest::qWait(50);
        const int signedOut = rig.backend().hits(kList);
        // More than two periods of 150 ms, so a timer left running would show up in the count.
        QTest::qWait(400);
        rig.lifecycle.moveTo(State::Hidden);
        rig.lifecycle.moveTo(State::Resumed);
        QTest::qWait(50);
        QCOMPARE(rig.backend().hits(kList), signedOut);

        QVERIFY(rig.adoptDemoSession());
        rig.provider->attachAccount(rig.account.get());
        QTRY_COMPARE(rig.provider->items().size(), 2);
    }

    void lateListAfterSignOutIsDropped()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.adoptDemoSession());
        rig.backend().setFault(kList, Fault::delay(300).once());
        rig.provider->attachAccount(rig.account.get());
        // The list request has to be with the backend before the logout, or there would be no late
        // answer to drop.
        QTRY_COMPARE(rig.backend().hits(kList), 1);
        rig.account->logout();
        rig.provider->attachAccount(rig.account.get());
        // Twice the 300 ms delay, so the answer has had time to arrive when the list is checked.
        QTest::qWait(600);
        QVERIFY(rig.provider->items().isEmpty());
    }

    void topReachesQml()
    {
        AnnouncementFixture rig;
        QVERIFY(rig.start());
        const QVariant top = rig.provider->property("top");
        QVERIFY(top.canConvert<Announcement>());
        QCOMPARE(top.value<Announcement>().id, QStringLiteral("a1"));
        QCOMPARE(rig.provider->property("items").toList().size(), 2);

        // What the banner binds to.
        QQmlEngine engine;
        QQmlComponent c(&engine);
        // The conditions give defaults while "a" is undefined, as it is at creation. Setting it
        // afterwards has to re-evaluate the three bindings.
        c.setData("import QtQml\nQtObject { property var a\n"
                  "property string title: a ? a.title : \"\"\nproperty bool cta: a ? a.hasCta : false\n"
                  "property bool close: a ? a.dismissible : false }",
                  QUrl());
        std::unique_ptr<QObject> view(c.create());
        QVERIFY2(view, qPrintable(c.errorString()));
        view->setProperty("a", top);
        QCOMPARE(view->property("title").toString(), QStringLiteral("First"));
        QCOMPARE(view->property("close").toBool(), true);
        QCOMPARE(view->property("cta").toBool(), false);
    }
};

// Runs without a window system. The QML above needs only QtObject, so a core application is
// enough.
QTEST_GUILESS_MAIN(AnnouncementTest)
#include "AnnouncementTest.moc"
