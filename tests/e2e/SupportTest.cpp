// The support form, the ticket list and a thread in the real window: reached
// the way the window routes them, walked as a screen reader meets them in
// each of their states, and photographed when asked to.

#include "e2e/AccessibilityWalk.h"
#include "fixtures/AppFixture.h"
#include "e2e/ScreenSteps.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "ui/SingletonSlot.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class SupportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    // Sets the field's text property directly, without key events. The whole text is replaced, so
    // a second call on the same field overwrites the first instead of adding to it.
    void typeInto(const QString& name, const QString& text)
    {
        QQuickItem* field = app->find(name);
        QVERIFY(field);
        field->setProperty("text", text);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so tickets and
    // faults left in the backend by one run are gone in the next.
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup() { app.reset(); }

    void formTicketsAndThread()
    {
        app->root->navigator()->open(Navigator::SupportForm);
        QVERIFY(app->waitForItem(QStringLiteral("supportScreen")));
        TARVEX_VERIFY_ALL_NAMED(*app, "support form");

        // The kind of problem, chosen from the open list as a screen reader does.
        QVERIFY(pressOn(*app, QStringLiteral("support-type")));
        // The last of the three entries is awaited, so the loop below can look each one up without
        // waiting.
        QVERIFY(app->waitForItem(QStringLiteral("support-type-item-2")));
        TARVEX_VERIFY_ALL_NAMED(*app, "support form, type list");
        QStringList entries;
        for (int i = 0; i < 3; ++i) {
            const QQuickItem* entry = app->find(QStringLiteral("support-type-item-") + QString::number(i));
            QVERIFY(entry);
            // What a screen reader announces must be the same text the entry shows.
            QCOMPARE(accessibleName(entry), entry->property("text").toString());
            entries << accessibleName(entry);
        }
        QCOMPARE(entries, (QStringList{QStringLiteral("Connection issue"), QStringLiteral("Billing / subscription"),
                             QStringLiteral("Something else")}));
        photograph(*app, QStringLiteral("support-type-list"));
        QVERIFY(pressOn(*app, QStringLiteral("support-type-item-1")));
        // The list has to close before the choice is read back. Index 1 is "Billing /
        // subscription", the entry that must reach the backend as the category "billing" further
        // down.
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("support-type-item-1")); }));
        QCOMPARE(app->find(QStringLiteral("support-type"))->property("currentIndex").toInt(), 1);

        // Nine characters with the padding, five without it: the form has to answer with its error
        // text.
        typeInto(QStringLiteral("support-description"), QStringLiteral("  short  "));
        QVERIFY(pressWhenShown(*app, QStringLiteral("support-submit")));
        QVERIFY(AppFixture::waitUntil([&] { return !textOf(*app, QStringLiteral("support-description-error")).isEmpty(); }));
        photograph(*app, QStringLiteral("support-form-error"));

        typeInto(QStringLiteral("support-description"), QStringLiteral("The tunnel drops every hour"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("support-submit")));
        QVERIFY(app->waitForItem(QStringLiteral("support-success-close")));
        const QList<standin::RecordedRequest> filed = app->backend.backend.requestsTo(QStringLiteral("/v1/support/tickets"), "POST");
        // Submit was pressed twice, so a count of one also proves that the refused short
        // description sent no request.
        QCOMPARE(filed.size(), 1);
        QVERIFY2(filed.first().body.contains(R"("category":"billing")"), filed.first().body.constData());
        QVERIFY(textOf(*app, QStringLiteral("support-success-text")).contains(QLatin1Char('#'))
                || !textOf(*app, QStringLiteral("support-success-text")).isEmpty());
        TARVEX_VERIFY_ALL_NAMED(*app, "support form, success dialog");
        photograph(*app, QStringLiteral("support-success"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("support-success-close")));
        // Closing the success dialog leaves the support form as well, not just the dialog.
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("supportScreen")); }));

        app->root->navigator()->open(Navigator::SupportTickets);
        QVERIFY(app->waitForItem(QStringLiteral("ticket-row-0")));
        TARVEX_VERIFY_ALL_NAMED(*app, "ticket list");
        photograph(*app, QStringLiteral("support-tickets"));

        // The newest ticket first: the one just filed.
        QVERIFY(pressWhenShown(*app, QStringLiteral("ticket-row-0")));
        QVERIFY(app->waitForItem(QStringLiteral("thread-message-0")));
        QVERIFY(app->find(QStringLiteral("thread-send")));
        TARVEX_VERIFY_ALL_NAMED(*app, "ticket thread");
        // Sending adds the reply as message 1, after message 0 that the thread opened with, and
        // only then is the field expected to be empty again.
        typeInto(QStringLiteral("thread-reply"), QStringLiteral("  hello  "));
        QVERIFY(pressWhenShown(*app, QStringLiteral("thread-send")));
        QVERIFY(app->waitForItem(QStringLiteral("thread-message-1")));
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("thread-reply")).isEmpty(); }));
        // The support team answers and the system notes a change: each kind
        // of message has its own bubble, the user's own at the trailing edge.
        standin::BackendState& state = app->backend.backend.state();
        standin::Account* demo = state.accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
        QVERIFY(demo && !demo->tickets.isEmpty());
        // Picks the ticket with the highest number, whatever order the backend keeps them in. The
        // pointer refers into the account's own list, so the messages appended below land in the
        // stored ticket; adding or removing tickets in between could invalidate it.
        standin::Ticket* newest = &demo->tickets.first();
        for (standin::Ticket& t : demo->tickets)
            newest = t.number > newest->number ? &t : newest;
        newest->messages.append({QStringLiteral("m-op"), QStringLiteral("operator"), QStringLiteral("Which server do you use?"), state.nowMs()});
        newest->messages.append({QStringLiteral("m-sys"), QStringLiteral("system"), QStringLiteral("Ticket assigned"), state.nowMs()});
        // The two messages were written straight into the backend's state, so the open thread
        // shows them only after a reload. They follow the filed text (0) and the reply (1), which
        // makes the operator's message 2 and the system's message 3.
        QVERIFY(pressWhenShown(*app, QStringLiteral("thread-refresh")));
        QVERIFY(app->waitForItem(QStringLiteral("thread-message-3")));
        const Theme theme = SingletonSlot<ThemeProvider>::get()->theme();
        // Looks the bubble up afresh on each call, so no item pointer is kept from before the
        // reload.
        const auto fill = [&](int i) { return app->find(QStringLiteral("thread-message-") + QString::number(i))->property("color").value<QColor>(); };
        QCOMPARE(fill(0), theme.primaryContainer);
        QCOMPARE(fill(2), theme.secondaryContainer);
        QCOMPARE(fill(3), theme.card);
        photograph(*app, QStringLiteral("support-thread"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("thread-back")));
        QVERIFY(app->waitForItem(QStringLiteral("ticket-row-0")));

        // Set only once the list is back on screen, so that the refresh pressed next is the load
        // that meets the error.
        app->backend.backend.setFault(QStringLiteral("/v1/support/tickets"), standin::Fault::reply(500, R"({"error":"boom"})"));
        QVERIFY(pressWhenShown(*app, QStringLiteral("tickets-refresh")));
        QVERIFY(app->waitForItem(QStringLiteral("tickets-state-text")));
        QCOMPARE(textOf(*app, QStringLiteral("tickets-state-text")), QStringLiteral("Couldn't load your tickets. Pull to retry."));
        TARVEX_VERIFY_ALL_NAMED(*app, "ticket list, failed");
        photograph(*app, QStringLiteral("support-tickets-failed"));
    }

    // Without tickets the list says so, and a pull on that text loads again;
    // a thread that cannot be read shows the failure in its place.
    void anEmptyListAndAFailedThread()
    {
        standin::Account* demo = app->backend.backend.state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
        QVERIFY(demo);
        demo->tickets.clear();
        app->root->navigator()->open(Navigator::SupportTickets);
        QVERIFY(app->waitForItem(QStringLiteral("tickets-state-text")));
        QCOMPARE(textOf(*app, QStringLiteral("tickets-state-text")), QStringLiteral("You haven't opened any tickets yet"));
        // An empty list is not a failure, so it offers no retry item, unlike the failed thread
        // below.
        QVERIFY(!app->find(QStringLiteral("tickets-state-retry")));
        TARVEX_VERIFY_ALL_NAMED(*app, "ticket list, empty");
        photograph(*app, QStringLiteral("support-tickets-empty"));

        // The ticket has no messages, which is why the thread ends at "thread-empty" once it can
        // be read.
        standin::Ticket ticket;
        ticket.id = QStringLiteral("tk_e2e");
        ticket.number = 41;
        ticket.subject = QStringLiteral("Slow at night");
        demo->tickets = {ticket};
        // Raises the pull's signal directly instead of dragging; the real gesture is exercised in
        // the pull test below.
        QVERIFY(QMetaObject::invokeMethod(app->find(QStringLiteral("tickets-pull")), "refreshRequested"));
        QVERIFY(app->waitForItem(QStringLiteral("ticket-row-0")));

        // Only GET requests for a single ticket fail. The list has its own route and keeps its
        // row, which is needed to open the thread.
        app->backend.backend.setFault(QStringLiteral("/v1/support/tickets/:id"), standin::Fault{.method = "GET", .status = 500, .body = "{}"});
        QVERIFY(pressWhenShown(*app, QStringLiteral("ticket-row-0")));
        QVERIFY(app->waitForItem(QStringLiteral("thread-state-text")));
        // The list's failure text, with a Retry that loads it again.
        QCOMPARE(textOf(*app, QStringLiteral("thread-state-text")), QStringLiteral("Couldn't load your tickets. Pull to retry."));
        QVERIFY(app->find(QStringLiteral("thread-state-retry")));
        // No reply can be written to a thread that was not loaded; the field is back after the
        // successful reload below.
        QVERIFY(!app->find(QStringLiteral("thread-reply")));
        TARVEX_VERIFY_ALL_NAMED(*app, "ticket thread, failed");
        photograph(*app, QStringLiteral("support-thread-failed"));
        // Must come before the pull, or the reload would meet the same 500 again.
        app->backend.backend.clearFaults();
        QVERIFY(QMetaObject::invokeMethod(app->find(QStringLiteral("thread-pull")), "refreshRequested"));
        QVERIFY(app->waitForItem(QStringLiteral("thread-empty")));
        QCOMPARE(textOf(*app, QStringLiteral("thread-heading")), QStringLiteral("#41 — Slow at night"));
        QVERIFY(app->find(QStringLiteral("thread-reply")));
    }

    // A drag at the top of a thread only reloads it when it pulls the
    // conversation past its top; a short drag there (the heading stands
    // above the first message) leaves the thread and the reply field alone.
    void aThreadReloadsOnlyOnAPullPastTheTop_data()
    {
        // "pull" is the drag distance in pixels, and "reloads" is the exact number of extra thread
        // requests it may cause.
        QTest::addColumn<int>("pull");
        QTest::addColumn<int>("reloads");
        QTest::newRow("a short drag at the top") << 40 << 0;
        QTest::newRow("a pull past the top") << 220 << 1;
    }
    void aThreadReloadsOnlyOnAPullPastTheTop()
    {
        QFETCH(int, pull);
        QFETCH(int, reloads);
        standin::Account* demo = app->backend.backend.state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
        QVERIFY(demo);
        standin::Ticket ticket;
        ticket.id = QStringLiteral("tk_pull");
        ticket.number = 42;
        ticket.subject = QStringLiteral("Pull");
        ticket.messages.append({QStringLiteral("m-1"), QStringLiteral("operator"), QStringLiteral("Hello"), 0});
        demo->tickets = {ticket};
        // Opens the thread by its id without passing through the ticket list.
        app->root->navigator()->open(Navigator::TicketThread, {{QStringLiteral("ticketId"), ticket.id}});
        QVERIFY(waitSettled(*app, QStringLiteral("thread-message-0")));
        QQuickItem* list = app->find(QStringLiteral("thread-messages"));
        QVERIFY(list);
        AppFixture::waitUntil([&] { return !list->property("moving").toBool(); }, 2000);
        const QString route = QStringLiteral("/v1/support/tickets/:id");
        // Taken after the thread has loaded, so the opening request is not counted. If opening
        // took one GET, a reload brings the total to two and the difference to one.
        const int before = app->backend.backend.hits(route, "GET");

        // Mouse events take window coordinates, so a point in the middle of the list, 40 pixels
        // below its top edge, is mapped to the scene first.
        QPoint at = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        QTest::mousePress(app->window(), Qt::LeftButton, Qt::NoModifier, at);
        // Moves in steps of ten pixels, 16 ms apart, so the list receives a gradual drag rather
        // than one jump: 4 steps for a pull of 40, 22 for 220.
        for (int moved = 0; moved < pull; moved += 10) {
            at.ry() += 10;
            QTest::mouseMove(app->window(), at, 16);
        }
        // Held still before the release, so the drag ends where it is.
        QTest::qWait(100);
        QTest::mouseRelease(app->window(), Qt::LeftButton, Qt::NoModifier, at);
        // A reload owed has reached the backend; then a quiet while shows
        // that no further one (and, for a short pull, none at all) follows.
        QVERIFY(AppFixture::waitUntil([&] { return app->backend.backend.hits(route, "GET") - before >= reloads; }, 5000));
        QTest::qWait(500);
        // An exact match: it fails on a reload after the short drag and on a second one after the
        // long pull.
        QCOMPARE(app->backend.backend.hits(route, "GET") - before, reloads);
        QVERIFY(app->waitForItem(QStringLiteral("thread-message-0")));
    }
};

// Supplies the main function that creates the application and runs the private slots as tests. The
// moc include after it is needed because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(SupportTest)
#include "SupportTest.moc"
