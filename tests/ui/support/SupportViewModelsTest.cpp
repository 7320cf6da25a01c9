// The support form, the ticket list and a thread against the in-process
// stand-in backend, signed in as the demo account.

#include "fixtures/AccountFixture.h"

#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeClock.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "support/SupportProvider.h"
#include "support/SupportService.h"
#include "ui/Notices.h"
#include "ui/screens/support/SupportFormViewModel.h"
#include "ui/screens/support/SupportTicketsViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using standin::Fault;

namespace {

// The collection route: a POST here files a ticket and a GET lists them, so `hits()` is asked for
// this path together with a method. A single ticket and its messages are counted under the
// separate `:id` routes written out in the tests.
constexpr auto kTickets = "/v1/support/tickets";

// Builds a ticket as the backend stores it, always in category "other" and without messages. A
// test that needs messages appends them before it assigns the ticket to `demo().tickets`, because
// the list holds a copy.
standin::Ticket ticket(const QString& id, int number, const QString& subject, const QString& status)
{
    standin::Ticket t;
    t.id = id;
    t.number = number;
    t.subject = subject;
    t.category = QStringLiteral("other");
    t.status = status;
    return t;
}

} // namespace

// Drives the support view models through a real `SupportService` and checks both ends: what the
// view model shows, and what the backend received or holds. A test seeds `demo().tickets` or sets
// a fault, builds its view model, and waits on the event loop with `QTRY_` macros or signal spies,
// since loads and sends finish asynchronously. Backend, account and service are rebuilt for each
// test, but the `L10n` is shared by all of them, so a test that changes the language puts it back
// at its end.
class SupportViewModelsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    // Declared above `service`, which is given a raw pointer to this fixture's account: members
    // are destroyed in reverse order, so the service goes first here too, as in `cleanup()`.
    std::unique_ptr<AccountFixture> rig;
    QString logPath;
    std::shared_ptr<SupportService> service;
    FakeClock clock;

    // Looked up at each call, so an expected text is always in the language chosen at that moment.
    // This is what lets the tests compare again right after `setChosenLanguage()`.
    const AppLocalizations& m() { return l10n->messages(); }
    standin::Account& demo() { return rig->demo(); }
    // Finds the role number by its name, the way a QML delegate addresses it. `QHash::key()` gives
    // 0 for a name the model lacks, which is `Qt::DisplayRole`, so a misspelt role reads another
    // value instead of stopping the test.
    QString rowValue(QAbstractItemModel* model, int row, const char* role)
    {
        const QHash<int, QByteArray> roles = model->roleNames();
        return model->index(row, 0).data(roles.key(role)).toString();
    }

private Q_SLOTS:
    // The view models are not handed an `L10n`, so the shared instance has to be in place before
    // the first of them is built.
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    // Qt Test runs this before each test function and again before each data row. If a `QVERIFY`
    // in here fails, that test is skipped rather than run against a half-built fixture.
    void init()
    {
        rig = std::make_unique<AccountFixture>(AccountFixture::defaultTimings);
        QVERIFY(rig->server.ready());
        QVERIFY(rig->adoptDemoSession());
        logPath = QDir(rig->dir.path()).filePath(QStringLiteral("local/tarvex/tarvex.log"));
        SupportService::Options options;
        // Kept well below the 5000 ms that the longer waits allow, and above the 300 ms by which
        // some faults delay their answer, so a delayed answer still arrives as an answer.
        options.requestLimit = std::chrono::milliseconds(1500);
        service = std::make_shared<SupportService>(rig->account.get(), logPath, options);
        // Tests that expect an empty list rely on this, as does each test that counts the rows it
        // seeded itself.
        demo().tickets.clear();
    }
    void cleanup()
    {
        // The service goes before the fixture because it was built on a raw pointer to the
        // fixture's account.
        service.reset();
        rig.reset();
    }

    void aShortDescriptionIsRefusedWithoutARequest()
    {
        SupportFormViewModel vm(rig->account.get(), nullptr, service);
        // Nine characters as typed, but only five without the padding. The refusal comes back from
        // the call itself, so the error can be read on the next line without waiting.
        QVERIFY(!vm.submit(QStringLiteral("  short  ")));
        QCOMPARE(vm.descriptionError(), m().supportDescriptionTooShort());
        QVERIFY(!vm.submitting());
        // Runs the event loop for a moment so that a request sent by mistake would reach the
        // backend; without it the count of 0 would hold simply because nothing had had time to go
        // out.
        QTest::qWait(100);
        QCOMPARE(rig->backend().hits(QString::fromLatin1(kTickets), "POST"), 0);
    }

    // The refusal is shown in the language in use, also after a change.
    void theFieldErrorFollowsTheLanguage()
    {
        SupportFormViewModel vm(rig->account.get(), nullptr, service);
        QVERIFY(!vm.submit(QStringLiteral("short")));
        // Attached after the refused submit, so the signal that announced the error itself is not
        // among those counted.
        QSignalSpy changed(&vm, &SupportFormViewModel::changed);
        for (const char* language : {"ru", "zh", "fa", "kk", "en"}) {
            l10n->setChosenLanguage(QString::fromLatin1(language));
            // Both sides have to move together: an error stored as finished text would still be
            // English at the first step, "ru", and fail here.
            QCOMPARE(vm.descriptionError(), m().supportDescriptionTooShort());
        }
        // One signal for each of the five languages in the loop, the return to "en" included.
        QCOMPARE(changed.count(), 5);
        l10n->setChosenLanguage(std::nullopt);
    }

    void anAnonymousTicketWithTheLogTail()
    {
        // 600 lines in the log: the ticket carries the last 500.
        QDir().mkpath(QFileInfo(logPath).path());
        // `QFile::open()` creates the file but not the directories above it, hence the `mkpath`
        // first.
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 600; ++i)
            log.write("engine line " + QByteArray::number(i) + "\n");
        // Closing flushes the buffered lines, so the service reads all 600 from disk.
        log.close();
        // Fixes the number the new ticket gets, so that the argument of `submitted` can be checked
        // against a known value.
        rig->backend().state().nextTicketNumber = 42;

        SupportFormViewModel vm(rig->account.get(), nullptr, service);
        vm.setAnonymous(true);
        // Index 1 of the type choice is the one that goes out as "billing", checked in the request
        // body below.
        vm.setTypeIndex(1);
        QSignalSpy submitted(&vm, &SupportFormViewModel::submitted);
        QVERIFY(vm.submit(QStringLiteral("\n  The tunnel drops every hour  \n")));
        QVERIFY(vm.submitting());
        // The first call has returned with its request still pending; `submitting()` is what makes
        // the second press return false. The hit count of 1 further down confirms that no second
        // request went out.
        QVERIFY2(!vm.submit(QStringLiteral("The tunnel drops every hour")), "one press, one ticket");
        QVERIFY(submitted.wait(5000));
        QCOMPARE(submitted.first().first().toInt(), 42);
        QVERIFY(!vm.submitting());
        QCOMPARE(rig->backend().hits(QString::fromLatin1(kTickets), "POST"), 1);

        const Json body = rig->last(QString::fromLatin1(kTickets), "POST").json();
        QVERIFY(body["anonymous"] == Json(true));
        QVERIFY(body["category"] == Json("billing"));
        QVERIFY(body["body"] == Json("The tunnel drops every hour"));
        // Anonymous means that the identifying keys are left out of the context altogether, not
        // sent empty.
        QVERIFY(!body["context"].contains("email"));
        QVERIFY(!body["context"].contains("plan"));
        const QString logs = QString::fromStdString(body["logs"].get<std::string>());
        QVERIFY(logs.startsWith(QStringLiteral("engine line 101\n")));
        QVERIFY(logs.trimmed().endsWith(QStringLiteral("engine line 600")));
    }

    void aNamedTicketCarriesTheAccount()
    {
        // The profile arrives some time after the sign-in. The ticket can carry the email only
        // once it is there, and `me()` is dereferenced below.
        QTRY_VERIFY(rig->account->me().has_value());
        SupportFormViewModel vm(rig->account.get(), nullptr, service);
        // Attaching is on unless it is turned off: the anonymous ticket above carries its logs
        // without asking for them.
        vm.setAttachLogs(false);
        QSignalSpy submitted(&vm, &SupportFormViewModel::submitted);
        QVERIFY(vm.submit(QStringLiteral("Payment page does not open")));
        QVERIFY(submitted.wait(5000));
        const Json body = rig->last(QString::fromLatin1(kTickets), "POST").json();
        // A named ticket may leave the flag out or send it as false; both are accepted.
        QVERIFY(!body.contains("anonymous") || body["anonymous"] == Json(false));
        QCOMPARE(QString::fromStdString(body["context"]["email"].get<std::string>()), rig->account->me()->email);
        // With the attachment off the key itself is absent, not present with an empty text.
        QVERIFY(!body.contains("logs"));
    }

    void aFailedSubmissionKeepsTheForm()
    {
        // Limited to POST, so a GET on the same route would still be answered normally.
        rig->backend().setFault(QString::fromLatin1(kTickets), Fault{.method = "POST", .status = 500, .body = R"({"error":"boom"})"});
        SupportFormViewModel vm(rig->account.get(), nullptr, service);
        vm.setAnonymous(true);
        // `Notices` is one instance shared by the whole process, so the spy is attached just
        // before the action whose notice it counts.
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QSignalSpy submitted(&vm, &SupportFormViewModel::submitted);
        QVERIFY(vm.submit(QStringLiteral("It keeps disconnecting")));
        // `submitted` does not come on a failure, so the end of `submitting()` is the thing to
        // wait for.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.submitting(), 5000);
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), m().supportFailure());
        // The choices stay as they were, ready for another press. The description is not held
        // here: it is passed in with each `submit()`.
        QVERIFY(vm.anonymous());
    }

    void theListShowsTitlesAndStatuses()
    {
        // Two edge cases in one list: a ticket without a subject is titled by its number, "#7",
        // and a status the interface has no wording for is shown as the backend sent it.
        demo().tickets = {ticket(QStringLiteral("tk_a"), 7, QString(), QStringLiteral("open")),
                          ticket(QStringLiteral("tk_b"), 8, QStringLiteral("Slow in Berlin"), QStringLiteral("waiting_on_customer"))};
        SupportTicketsViewModel vm(service, clock);
        QTRY_COMPARE(vm.loadState()->phase(), LoadState::Loaded);
        QCOMPARE(vm.tickets()->rowCount(), 2);
        QStringList titles, statuses;
        for (int i = 0; i < 2; ++i) {
            titles << rowValue(vm.tickets(), i, "title");
            statuses << rowValue(vm.tickets(), i, "statusText");
        }
        // Sorted because the order of the rows is not what is tested here; "#7" sorts ahead of
        // "Slow in Berlin".
        titles.sort();
        statuses.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("#7"), QStringLiteral("Slow in Berlin")}));
        QCOMPARE(statuses, (QStringList{m().ticketStatusOpen(), QStringLiteral("waiting_on_customer")}));

        QSignalSpy opened(&vm, &SupportTicketsViewModel::openThread);
        vm.open(0);
        QCOMPARE(opened.size(), 1);
        // Drops the GET of the first load, so the count of 1 below belongs to `returned()` alone.
        rig->backend().clearRequests();
        // Coming back from a thread reloads the list, since the thread may have changed what the
        // list shows.
        vm.returned();
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(rig->backend().hits(QString::fromLatin1(kTickets), "GET"), 1);
    }

    void aFailedListIsAnErrorNotAnEmptyList()
    {
        rig->backend().setFault(QString::fromLatin1(kTickets), Fault::reply(500, R"({"error":"boom"})"));
        SupportTicketsViewModel vm(service, clock);
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.loadState()->phase(), LoadState::Failed);
        QCOMPARE(vm.loadState()->text(), m().ticketsListError());
        // A fault stays in force until it is cleared. The same empty account then loads as
        // `Empty`, which shows that the earlier `Failed` came from the answer and not from the
        // missing rows.
        rig->backend().clearFaults();
        vm.refresh();
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.loadState()->phase(), LoadState::Empty);
        QCOMPARE(vm.loadState()->text(), m().ticketsEmpty());
    }

    void aClosedTicketHasNoComposer()
    {
        demo().tickets = {ticket(QStringLiteral("tk_c"), 9, QStringLiteral("Old"), QStringLiteral("closed"))};
        TicketThreadViewModel vm(service, nullptr, clock);
        vm.setTicketId(QStringLiteral("tk_c"));
        QTRY_VERIFY(!vm.loadState()->busy());
        QVERIFY(vm.closed());
        // Its heading shows over the empty conversation.
        QCOMPARE(vm.loadState()->phase(), LoadState::Empty);
        // A thread without messages borrows the text of the empty ticket list.
        QCOMPARE(vm.loadState()->text(), m().ticketsEmpty());
        QCOMPARE(vm.heading(), QStringLiteral("#9 — Old"));
        QCOMPARE(vm.statusText(), m().ticketStatusClosed());
        // Another language re-words what is shown without a new load.
        l10n->setChosenLanguage(QStringLiteral("ru"));
        QCOMPARE(vm.statusText(), m().ticketStatusClosed());
        // Guards the comparison above, which would also hold if both sides had stayed in English.
        QVERIFY(vm.statusText() != QStringLiteral("Closed"));
        l10n->setChosenLanguage(std::nullopt);
    }

    // A ticket's title is its subject as sent, in the list and over the
    // thread, whatever the interface language; a thread that cannot be read
    // says what the list says.
    void aTicketIsTitledByItsSubjectInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("fa") << "fa";
    }
    void aTicketIsTitledByItsSubjectInEveryLanguage()
    {
        QFETCH(QString, language);
        l10n->setChosenLanguage(language);
        // Brackets have no direction of their own, so they are the part of a title that a
        // right-to-left line can move or mirror.
        const QString subject = QStringLiteral("[Billing] Charged twice");
        demo().tickets = {ticket(QStringLiteral("tk_s"), 12, subject, QStringLiteral("open"))};
        SupportTicketsViewModel list(service, clock);
        QTRY_COMPARE(list.loadState()->phase(), LoadState::Loaded);
        // The shown title may carry invisible direction marks around the subject; they are taken
        // out so that only the text itself is compared.
        QCOMPARE(bidi::withoutMarks(rowValue(list.tickets(), 0, "title")), subject);
        TicketThreadViewModel thread(service, nullptr, clock);
        thread.setTicketId(QStringLiteral("tk_s"));
        QTRY_VERIFY(!thread.loadState()->busy());
        QCOMPARE(bidi::withoutMarks(thread.heading()), QStringLiteral("#12 — ") + subject);

        // Only the GET of a single ticket fails; the list route keeps working.
        rig->backend().setFault(QStringLiteral("/v1/support/tickets/:id"), Fault::reply(500, "{}").onMethod("GET"));
        // An explicit `reload()` that fails replaces the thread with the error view. The reload
        // that follows a sent reply behaves differently and keeps the thread, see
        // `sendingFailures`.
        thread.reload();
        QTRY_VERIFY(!thread.loadState()->busy());
        QCOMPARE(thread.loadState()->phase(), LoadState::Failed);
        QCOMPARE(thread.loadState()->text(), m().ticketsListError());
        l10n->setChosenLanguage(std::nullopt);
    }

    void aReplyIsSentTrimmedAndTheBadgeFollows()
    {
        standin::Ticket t = ticket(QStringLiteral("tk_d"), 10, QStringLiteral("Help"), QStringLiteral("open"));
        standin::TicketMessage reply;
        reply.id = QStringLiteral("msg_1");
        reply.authorType = QStringLiteral("operator");
        reply.body = QStringLiteral("Which server?");
        // One unread operator message is what brings the badge to 1.
        reply.read = false;
        t.messages.append(reply);
        demo().tickets = {t};

        FakeAppLifecycle lifecycle;
        SupportProvider badge(lifecycle, logPath);
        badge.attachAccount(rig->account.get());
        QTRY_COMPARE(badge.unreadCount(), 1);

        // The same badge is handed to the thread, which is how opening the thread can lower its
        // count. Tests that do not look at the badge pass a null pointer here.
        TicketThreadViewModel vm(service, &badge, clock);
        vm.setTicketId(QStringLiteral("tk_d"));
        QTRY_VERIFY(!vm.loadState()->busy());
        QVERIFY(!vm.closed());
        QCOMPARE(vm.messages()->rowCount(), 1);
        QCOMPARE(rowValue(vm.messages(), 0, "author"), m().ticketAuthorSupport());
        // Opening the thread marked the reply read.
        QTRY_COMPARE(badge.unreadCount(), 0);

        QVERIFY(!vm.send(QStringLiteral("   ")));
        QSignalSpy posted(&vm, &TicketThreadViewModel::replyPosted);
        // The reload after the reply runs behind the thread: no spinner in place of it.
        bool reloadedBehind = false;
        bool spinnerShown = false;
        // Listens to each change, because the reload is over by the time `sending()` drops and its
        // passing states could no longer be read. `busy()` tells that a load runs; only the
        // `Loading` phase puts the spinner in place of the thread.
        QObject::connect(vm.loadState(), &LoadState::changed, &vm, [&] {
            reloadedBehind = reloadedBehind || vm.loadState()->busy();
            spinnerShown = spinnerShown || vm.loadState()->phase() == LoadState::Loading;
        });
        QVERIFY(vm.send(QStringLiteral("  hello  ")));
        QVERIFY(vm.sending());
        QVERIFY2(!vm.send(QStringLiteral("hello")), "one press, one reply");
        QVERIFY(posted.wait(5000));
        // `sending()` lasts through the reload as well as the post, so the new row can be counted
        // as soon as it drops.
        QTRY_VERIFY(!vm.sending());
        QVERIFY(reloadedBehind);
        QVERIFY(!spinnerShown);
        QCOMPARE(vm.loadState()->phase(), LoadState::Loaded);
        QVERIFY(rig->last(QStringLiteral("/v1/support/tickets/:id/messages"), "POST").json()["body"] == Json("hello"));
        QCOMPARE(vm.messages()->rowCount(), 2);
        QCOMPARE(rowValue(vm.messages(), 1, "author"), m().ticketAuthorYou());
    }

    // Either way the user is told; the thread stays as it was shown, and
    // only a reply that went out empties the field.
    void sendingFailures_data()
    {
        // `repliesPosted` serves twice: as the number of `replyPosted` signals, and as the number
        // of messages the backend holds beyond the first.
        QTest::addColumn<bool>("postFails");
        QTest::addColumn<int>("repliesPosted");
        QTest::newRow("the post fails: the text stays") << true << 0;
        QTest::newRow("the reload fails: the thread stays") << false << 1;
    }
    void sendingFailures()
    {
        QFETCH(bool, postFails);
        QFETCH(int, repliesPosted);
        standin::Ticket t = ticket(QStringLiteral("tk_e"), 11, QStringLiteral("Help"), QStringLiteral("open"));
        standin::TicketMessage first;
        first.id = QStringLiteral("msg_e1");
        first.authorType = QStringLiteral("operator");
        first.body = QStringLiteral("Which server?");
        t.messages.append(first);
        demo().tickets = {t};
        TicketThreadViewModel vm(service, nullptr, clock);
        vm.setTicketId(QStringLiteral("tk_e"));
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.loadState()->phase(), LoadState::Loaded);
        // Set only after the first load has succeeded, so that there is a shown thread for the
        // failure to leave alone.
        if (postFails)
            rig->backend().setFault(QStringLiteral("/v1/support/tickets/:id/messages"), Fault::reply(500, R"({"error":"boom"})"));
        else
            rig->backend().setFault(QStringLiteral("/v1/support/tickets/:id"), Fault{.method = "GET", .status = 500, .body = "{}"});
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QSignalSpy posted(&vm, &TicketThreadViewModel::replyPosted);
        QVERIFY(vm.send(QStringLiteral("hello")));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.sending(), 5000);
        // `replyPosted` follows the post alone: it is emitted once even when the reload after it
        // fails.
        QCOMPARE(posted.size(), repliesPosted);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), m().ticketSendFailed());
        QCOMPARE(vm.loadState()->phase(), LoadState::Loaded);
        QVERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.heading(), QStringLiteral("#11 — Help"));
        // One row in both cases. When only the reload failed, the backend already holds two
        // messages, but the view still shows what it last loaded.
        QCOMPARE(vm.messages()->rowCount(), 1);
        QCOMPARE(rowValue(vm.messages(), 0, "body"), QStringLiteral("Which server?"));
        QVERIFY(!vm.closed());
        QCOMPARE(demo().tickets.first().messages.size(), 1 + repliesPosted);

        // The next load that succeeds shows what the backend holds.
        rig->backend().clearFaults();
        vm.reload();
        QTRY_VERIFY(!vm.loadState()->busy());
        // With the post failed this is 1 + 0, the operator's message alone; with the reload failed
        // it is 1 + 1, as the reply now appears.
        QCOMPARE(vm.messages()->rowCount(), 1 + repliesPosted);
    }

    // The thread is left while a reply is on its way: a failure of the post,
    // or of the reload after it, is still told.
    void aSendFailureOutlivesTheThread_data()
    {
        QTest::addColumn<bool>("postFails");
        QTest::newRow("the post fails") << true;
        QTest::newRow("the reload fails") << false;
    }
    void aSendFailureOutlivesTheThread()
    {
        QFETCH(bool, postFails);
        demo().tickets = {ticket(QStringLiteral("tk_g"), 12, QStringLiteral("Gone"), QStringLiteral("open"))};
        auto vm = std::make_unique<TicketThreadViewModel>(service, nullptr, clock);
        vm->setTicketId(QStringLiteral("tk_g"));
        QTRY_VERIFY(!vm->loadState()->busy());
        const QString messagesRoute = QStringLiteral("/v1/support/tickets/:id/messages");
        const QString threadRoute = QStringLiteral("/v1/support/tickets/:id");
        // The 300 ms before the answer leave time to destroy the view model while the request is
        // still open.
        if (postFails)
            rig->backend().setFault(messagesRoute, Fault{.headDelayMs = 300, .status = 500, .body = "{}"});
        else
            rig->backend().setFault(threadRoute, Fault{.method = "GET", .headDelayMs = 300, .status = 500, .body = "{}"});
        // Opening the ticket already made a GET on the thread route; left in the record, it would
        // satisfy the wait below before the reload had started.
        rig->backend().clearRequests();
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QVERIFY(vm->send(QStringLiteral("still there?")));
        // Waits until the request in question has reached the backend. In the reload case the post
        // has succeeded by then, so the failure to come is the reload's.
        QTRY_COMPARE(rig->backend().hits(postFails ? messagesRoute : threadRoute, postFails ? "POST" : "GET"), 1);
        // Destroys the view model with the answer outstanding, so the notice has to come from
        // something that does not depend on it.
        vm.reset();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), m().ticketSendFailed());
    }

    // A ticket the list gave without an id opens to the error view, which
    // it leaves by the back action; nothing is asked of the backend.
    void aTicketWithoutAnIdShowsTheErrorView()
    {
        // Starts the record afresh, so the zero counts at the end cover only what this thread
        // does.
        rig->backend().clearRequests();
        TicketThreadViewModel vm(service, nullptr, clock);
        vm.setTicketId(QString());
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.loadState()->phase(), LoadState::Failed);
        QCOMPARE(vm.loadState()->text(), m().ticketsListError());
        // Retry takes the same path: without an id it ends in `Failed` again and still sends
        // nothing.
        vm.reload();
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.loadState()->phase(), LoadState::Failed);
        QVERIFY(!vm.send(QStringLiteral("hello")));
        QCOMPARE(rig->backend().hits(QString::fromLatin1(kTickets)), 0);
        QCOMPARE(rig->backend().hits(QStringLiteral("/v1/support/tickets/:id")), 0);
    }
};

// Needs only a core application: the event loop carries the requests and timers, and no window or
// QML is created.
QTEST_GUILESS_MAIN(SupportViewModelsTest)
#include "SupportViewModelsTest.moc"
