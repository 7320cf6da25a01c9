// The devices and sessions screens in the real window, opened from the
// account tab: their rows, their confirmation dialogs, a failed load with
// Retry and an empty list, walked as a screen reader meets them; a device
// removed and a session ended on the backend; a session added by scanning
// another device's sign-in code. Photographed when asked to.

#include "e2e/AccessibilityWalk.h"
#include "fixtures/AppFixture.h"
#include "e2e/QrPictures.h"
#include "e2e/ScreenSteps.h"

#include "ui/screens/qrlogin/QrLoginRules.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the device and session lists through the visible window while reading and changing the
// backend's account state directly, so an action can be checked on both sides. Each test opens its
// screen from a row of the account tab, presses items by name and waits for the interface to
// settle before it compares anything. The helpers turn item names into row counts, row indexes and
// dialog states, and all of them work on the one fixture that init() builds and cleanup()
// destroys. State changed straight on the backend appears on screen only after a load, so a test
// changes it before opening the screen or pulls the list to reload.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

// Owns the fixture, and with it the window and the backend. The helpers dereference `app` without
// a check, so they may be called only between init() and cleanup(), which Qt Test runs around each
// test slot.
class DevicesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    standin::StandinBackend& backend() { return app->backend.backend; }
    // A reference into the backend's own state, not a copy: devices appended or cleared through it
    // are what the next load returns. The demo account must exist, since the lookup's result is
    // dereferenced unchecked.
    standin::Account& demo() { return *backend().state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail)); }

    // A missing item and a hidden one both count as not shown. isVisible() also turns false when
    // an ancestor is hidden, but it ignores opacity.
    bool shown(const QString& name) const
    {
        QQuickItem* item = app->find(name);
        return item && item->isVisible();
    }
    // The number of rows `prefix`-row-N shown.
    int rows(const QString& prefix) const
    {
        // Counts from 0 up to the first row that is missing or hidden: rows 0, 1 and 2 shown give
        // 3, an empty list gives 0, and a gap would end the count early.
        int n = 0;
        while (shown(prefix + QStringLiteral("-row-") + QString::number(n)))
            ++n;
        return n;
    }
    // The index of the first row with exactly this title, or -1. Tests look rows up this way so
    // that they need not assume the order in which the list sorts them.
    int rowTitled(const QString& prefix, const QString& title) const
    {
        for (int i = 0; i < rows(prefix); ++i) {
            if (textOf(*app, prefix + QStringLiteral("-row-") + QString::number(i) + QStringLiteral("-title")) == title)
                return i;
        }
        return -1;
    }
    // `name` is the dialog's prefix, so "devices-confirm" waits for the button
    // "devices-confirm-confirm". Visibility alone would be met while the button is still
    // transparent, hence the test for full opacity.
    bool dialogOpen(const QString& name)
    {
        return AppFixture::waitUntil([&] {
            QQuickItem* b = app->find(name + QStringLiteral("-confirm"));
            return b && b->isVisible() && b->opacity() == 1.0;
        });
    }
    // Also true for a dialog that was never opened, so it says something only after dialogOpen()
    // has succeeded.
    bool dialogClosed(const QString& name)
    {
        return AppFixture::waitUntil([&] { return !shown(name + QStringLiteral("-confirm")); });
    }
    // The list pulled down past its top and let go.
    bool pullToReload(const QString& list)
    {
        // Invokes the list's refreshRequested by name. True means the call was made, not that the
        // reload has finished; callers wait for the rows or the state message they expect.
        QQuickItem* flick = app->find(list);
        return flick && QMetaObject::invokeMethod(flick, "refreshRequested");
    }
    bool openFromAccountTab(const QString& row, const QString& screen)
    {
        return pressOn(*app, row) && waitSettled(*app, screen);
    }
    bool leave(const QString& backButton)
    {
        // Both conditions must hold at the same moment: the account tab shown and the stack of
        // opened screens gone from above it.
        return pressOn(*app, backButton)
            && AppFixture::waitUntil([&] { return shown(QStringLiteral("accountScreen")) && !shown(QStringLiteral("screenStack")); });
    }
    bool scanPicture(const QString& path)
    {
        // Hands the picture to the scanner's view model. Success needs the screen, the method and
        // a true result, but it does not mean the code was accepted: the picture without a nonce
        // passes here too and is rejected afterwards by a notice.
        QQuickItem* screen = app->find(QStringLiteral("qrScannerScreen"));
        QObject* vm = screen ? screen->property("viewModel").value<QObject*>() : nullptr;
        bool ok = false;
        return vm && QMetaObject::invokeMethod(vm, "scanImageFile", Q_RETURN_ARG(bool, ok),
                                               Q_ARG(QUrl, QUrl::fromLocalFile(path)))
            && ok;
    }
    bool waitNotice(const QString& text)
    {
        return AppFixture::waitUntil([&] { return noticeText(*app) == text; });
    }

private Q_SLOTS:
    // A failed check here keeps the test slot from running. The window gets its size before
    // sign-in, so the tabs are already laid out for it when navBar-2 is pressed.
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(pressOn(*app, QStringLiteral("navBar-2")));
        QVERIFY(app->waitForItem(QStringLiteral("accountScreen")));
    }
    // Destroys the old fixture before the next init() builds another; assigning over it would keep
    // both alive for a while. Devices, faults and sessions therefore don't carry over between
    // tests.
    void cleanup() { app.reset(); }

    void devices()
    {
        // A device without a name, to be listed as "Unnamed device", last seen three hours
        // (10,800,000 ms) before the backend's present time.
        standin::Device blank;
        blank.id = QStringLiteral("dev-blank");
        blank.lastSeenMs = backend().state().nowMs() - 3 * 3600'000;
        demo().devices.append(blank);
        // Taken after the append, so it includes the blank device; once that is removed, count - 1
        // rows are expected.
        const int count = int(demo().devices.size());

        QVERIFY(openFromAccountTab(QStringLiteral("account-devices"), QStringLiteral("devicesScreen")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("devices")) == count; }));
        const int unnamed = rowTitled(QStringLiteral("devices"), QStringLiteral("Unnamed device"));
        QVERIFY(unnamed >= 0);
        TARVEX_VERIFY_ALL_NAMED(*app, "devices list");
        photograph(*app, QStringLiteral("devices"));

        // Asked first: cancelling sends nothing.
        const QString remove = QStringLiteral("devices-row-") + QString::number(unnamed) + QStringLiteral("-remove");
        // The same row name serves both attempts, because cancelling leaves the list and its
        // indexes as they were.
        QVERIFY(pressOn(*app, remove));
        QVERIFY(dialogOpen(QStringLiteral("devices-confirm")));
        QVERIFY(textOf(*app, QStringLiteral("devices-confirm-body")).contains(QStringLiteral("Unnamed device")));
        TARVEX_VERIFY_ALL_NAMED(*app, "devices, removal confirmation");
        photograph(*app, QStringLiteral("devices-confirm"));
        QVERIFY(pressOn(*app, QStringLiteral("devices-confirm-cancel")));
        QVERIFY(dialogClosed(QStringLiteral("devices-confirm")));
        QCOMPARE(backend().hits(QStringLiteral("/v1/me/devices/:id")), 0);

        QVERIFY(pressOn(*app, remove));
        QVERIFY(dialogOpen(QStringLiteral("devices-confirm")));
        QVERIFY(pressOn(*app, QStringLiteral("devices-confirm-confirm")));
        QVERIFY(waitNotice(QStringLiteral("Device removed")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("devices")) == count - 1; }));
        QCOMPARE(rowTitled(QStringLiteral("devices"), QStringLiteral("Unnamed device")), -1);
        // The row's disappearance alone would not prove the removal; the account on the backend
        // must have lost the device as well.
        QCOMPARE(demo().devices.size(), count - 1);

        // A failed load: its message and Retry, never "No devices yet". The
        // removal's notice has gone first: it was about the row, not the list.
        QVERIFY(AppFixture::waitUntil([&] { return app->popupItems().isEmpty(); }));
        backend().setFault(QStringLiteral("/v1/me/devices"), standin::Fault::reply(500, R"({"error":"db shard 7 exploded"})"));
        QVERIFY(pullToReload(QStringLiteral("devices-list")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("devices-state-retry")); }));
        // The reply's own error text is not shown: status 500 yields this general message, as 503
        // does in sessions().
        QCOMPARE(textOf(*app, QStringLiteral("devices-state-text")), QStringLiteral("Server error. Please try again in a moment."));
        TARVEX_VERIFY_ALL_NAMED(*app, "devices, failed load");
        photograph(*app, QStringLiteral("devices-failed"));
        // Lifted before Retry is pressed, so that the repeated request gets the real list.
        backend().clearFault(QStringLiteral("/v1/me/devices"));
        QVERIFY(pressOn(*app, QStringLiteral("devices-state-retry")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("devices")) == count - 1; }));

        // No devices at all.
        demo().devices.clear();
        // The open screen knows nothing of the cleared devices until it loads again.
        QVERIFY(pullToReload(QStringLiteral("devices-list")));
        QVERIFY(AppFixture::waitUntil([&] {
            return textOf(*app, QStringLiteral("devices-state-text")).startsWith(QStringLiteral("No devices yet"))
                && shown(QStringLiteral("devices-state"));
        }));
        // The empty list uses the same state item as the failed load; the absence of Retry tells
        // them apart.
        QVERIFY(!shown(QStringLiteral("devices-state-retry")));
        TARVEX_VERIFY_ALL_NAMED(*app, "devices, none");
        photograph(*app, QStringLiteral("devices-empty"));
        QVERIFY(leave(QStringLiteral("devices-appbar-back")));
    }

    void sessions()
    {
        // Signs in on the backend without a window, giving the account a second session beside
        // this client's own: hence two rows.
        const standin::IssuedTokens tablet = backend().signIn(QString::fromLatin1(BackendFixture::kDemoEmail),
                                                              QStringLiteral("Ann's tablet"));
        standin::SessionRecord* record = backend().state().sessionById(tablet.sessionId);
        QVERIFY(record);
        // The record is filled in before the screen opens, so the first load carries it. The iPad
        // in the user agent leads to the phone_iphone icon, and 20 * 60'000 ms to "20m ago".
        record->userAgent = QStringLiteral("Mozilla/5.0 (iPad; iOS 17) Safari/605.1");
        record->ipAddress = QStringLiteral("203.0.113.7");
        record->lastUsedMs = backend().state().nowMs() - 20 * 60'000;

        QVERIFY(openFromAccountTab(QStringLiteral("account-sessions"), QStringLiteral("sessionsScreen")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("sessions")) == 2; }));
        const int row = rowTitled(QStringLiteral("sessions"), QStringLiteral("Ann's tablet"));
        QVERIFY(row >= 0);
        const QString tile = QStringLiteral("sessions-row-") + QString::number(row);
        QCOMPARE(app->find(tile)->property("iconName").toString(), QStringLiteral("phone_iphone"));
        QCOMPARE(textOf(*app, tile + QStringLiteral("-meta")), QStringLiteral("203.0.113.7 \u00B7 20m ago"));
        TARVEX_VERIFY_ALL_NAMED(*app, "sessions list");
        photograph(*app, QStringLiteral("sessions"));

        QVERIFY(pressOn(*app, tile + QStringLiteral("-remove")));
        QVERIFY(dialogOpen(QStringLiteral("sessions-confirm")));
        QCOMPARE(textOf(*app, QStringLiteral("sessions-confirm-body")),
                 QStringLiteral("Ann's tablet will be ended the next time it tries to refresh."));
        TARVEX_VERIFY_ALL_NAMED(*app, "sessions, end confirmation");
        photograph(*app, QStringLiteral("sessions-confirm"));
        QVERIFY(pressOn(*app, QStringLiteral("sessions-confirm-confirm")));
        QVERIFY(waitNotice(QStringLiteral("Session ended")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("sessions")) == 1; }));
        // The lookup returns null once the session has ended on the backend.
        QVERIFY(!backend().state().sessionById(tablet.sessionId));

        // A failed load: its message and Retry, never "No active sessions yet",
        // once the notice of the ended session has gone.
        QVERIFY(AppFixture::waitUntil([&] { return app->popupItems().isEmpty(); }));
        backend().setFault(QStringLiteral("/v1/me/sessions"), standin::Fault::reply(503, R"({"error":"maintenance"})"));
        QVERIFY(pullToReload(QStringLiteral("sessions-list")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("sessions-state-retry")); }));
        QCOMPARE(textOf(*app, QStringLiteral("sessions-state-text")), QStringLiteral("Server error. Please try again in a moment."));
        TARVEX_VERIFY_ALL_NAMED(*app, "sessions, failed load");
        photograph(*app, QStringLiteral("sessions-failed"));
        backend().clearFault(QStringLiteral("/v1/me/sessions"));
        QVERIFY(pressOn(*app, QStringLiteral("sessions-state-retry")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("sessions")) == 1; }));
        QVERIFY(leave(QStringLiteral("sessions-appbar-back")));
    }

    // This client's own row wears "This device", its ending is warned of,
    // and ending it goes straight to the sign-in screen.
    void endingThisSessionSignsOutHere()
    {
        const standin::IssuedTokens tablet = backend().signIn(QString::fromLatin1(BackendFixture::kDemoEmail),
                                                              QStringLiteral("Ann's tablet"));
        QVERIFY(openFromAccountTab(QStringLiteral("account-sessions"), QStringLiteral("sessionsScreen")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("sessions")) == 2; }));
        const int other = rowTitled(QStringLiteral("sessions"), QStringLiteral("Ann's tablet"));
        QVERIFY(other >= 0);
        // With exactly two rows the indexes are 0 and 1, so the own row is 1 - other: 1 when the
        // tablet is at 0, and 0 when it is at 1.
        const QString own = QStringLiteral("sessions-row-") + QString::number(1 - other);
        QVERIFY(shown(own + QStringLiteral("-mark")));
        QVERIFY(!shown(QStringLiteral("sessions-row-") + QString::number(other) + QStringLiteral("-mark")));
        QCOMPARE(app->find(own)->property("markText").toString(), QStringLiteral("This device"));
        TARVEX_VERIFY_ALL_NAMED(*app, "sessions, this device marked");
        photograph(*app, QStringLiteral("sessions-this-device"));

        QVERIFY(pressOn(*app, own + QStringLiteral("-remove")));
        QVERIFY(dialogOpen(QStringLiteral("sessions-confirm")));
        QCOMPARE(textOf(*app, QStringLiteral("sessions-confirm-body")),
                 QStringLiteral("This is the session you are using now. Ending it signs you out on this device right away."));
        photograph(*app, QStringLiteral("sessions-confirm-this-device"));
        QVERIFY(pressOn(*app, QStringLiteral("sessions-confirm-confirm")));
        // Given a wait limit of its own, as the whole sign-out has to pass before the sign-in
        // screen shows.
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("loginScreen")); }, 10000));
        // Only the session in use was ended; the tablet's is still on the backend.
        QVERIFY(backend().state().sessionById(tablet.sessionId));
    }

    void sessionAddedByQr()
    {
        QVERIFY(openFromAccountTab(QStringLiteral("account-sessions"), QStringLiteral("sessionsScreen")));
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("sessions")) == 1; }));

        // A sign-in code without its nonce: rejected, back on the list.
        QVERIFY(pressOn(*app, QStringLiteral("sessions-add-qr")));
        QVERIFY(waitSettled(*app, QStringLiteral("qrScannerScreen")));
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("bare.png"), QStringLiteral("tarvex-login://approve"))));
        QVERIFY(waitNotice(QStringLiteral("Sign-in rejected")));
        QVERIFY(waitSettled(*app, QStringLiteral("sessionsScreen")));
        QVERIFY(!shown(QStringLiteral("qrApproveScreen")));

        // Another device's code, as that device draws it (the nonce is base64:
        // its "+" is percent-encoded): approved, and the list shows the new session.
        const QString nonce = backend().state().startQr(QStringLiteral("Other laptop")).nonce;
        QVERIFY(pressOn(*app, QStringLiteral("sessions-add-qr")));
        QVERIFY(waitSettled(*app, QStringLiteral("qrScannerScreen")));
        // The text comes from the application's own payload(), so the percent-encoding of the
        // nonce is tested together with its reading.
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("login.png"), qrlogin::payload(nonce))));
        QVERIFY(waitSettled(*app, QStringLiteral("qrApproveScreen")));
        QVERIFY(pressOn(*app, QStringLiteral("qrApprove-confirm")));
        // Approval asks for a local confirmation first. Its button must be enabled as well as
        // fully drawn, since a disabled one would ignore the press.
        QVERIFY(AppFixture::waitUntil([&] {
            QQuickItem* b = app->find(QStringLiteral("localAuth-confirm"));
            return b && b->isVisible() && b->isEnabled() && b->opacity() == 1.0;
        }));
        QVERIFY(pressOn(*app, QStringLiteral("localAuth-confirm")));
        QVERIFY(waitNotice(QStringLiteral("Sign-in approved")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("qrApproveScreen")); }));
        // One row before, two now: the approved laptop appears without the test pulling the list.
        QVERIFY(AppFixture::waitUntil([&] { return rows(QStringLiteral("sessions")) == 2; }));
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below.
QTEST_MAIN(DevicesTest)
#include "DevicesTest.moc"
