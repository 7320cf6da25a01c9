// The devices and sessions view-models against the stand-in backend: rows
// with their stand-in names and platform icons, a failed load shown as a
// failure with Retry (never as an empty list, never the backend's body),
// removal and ending asked first (cancel sends nothing), then the outcome
// notice and a reload whatever the outcome, and the add-by-QR decisions.

#include "fixtures/SignInFixture.h"
#include "fixtures/TunnelFixture.h"
#include "ui/SessionActions.h"
#include "l10n/L10n.h"
#include "ui/Notices.h"
#include "ui/screens/devices/DevicesViewModel.h"
#include "ui/screens/devices/SessionsViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;

// Lets a Fault travel in a test data column. It has to stand at global scope, so the type is
// written with its full namespace.
Q_DECLARE_METATYPE(tarvex::standin::Fault)

namespace {

const QString kDevicesRoute = QStringLiteral("/v1/me/devices");
const QString kDeviceRoute = QStringLiteral("/v1/me/devices/:id");
const QString kSessionsRoute = QStringLiteral("/v1/me/sessions");
const QString kSessionRoute = QStringLiteral("/v1/me/sessions/:id");

// Finds a row by its shown title, so tests needn't assume the order in which the backend lists
// records. The first match wins, and -1 means none, which is also how tests check that a row has
// gone.
int rowNamed(const AccountRecordsViewModel& vm, const QString& title)
{
    for (int i = 0; i < vm.rowList().size(); ++i) {
        if (vm.rowList().at(i).title == title)
            return i;
    }
    return -1;
}

} // namespace

class DevicesViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    std::unique_ptr<SignInFixture> fx;

    const AppLocalizations& en() { return l10n->messages(); }
    // A reference to the backend's own record, not a copy: a device appended here shows up in the
    // next load, and a removal over HTTP shrinks the same list.
    standin::Account& demo() { return fx->backendAccount(BackendFixture::kDemoEmail); }

    // Lets one test body cover both screens through their common base. Any kind other than
    // "devices" gives the sessions model, built here without SessionActions.
    std::unique_ptr<AccountRecordsViewModel> make(const QString& kind)
    {
        if (kind == QLatin1String("devices"))
            return std::make_unique<DevicesViewModel>(fx->account.get(), fx->clock);
        return std::make_unique<SessionsViewModel>(fx->account.get(), fx->clock);
    }
    // True only for a load that brought records. A good load without records ends in
    // LoadState::Empty and a refused one in Failed, so waiting on this for either would time out.
    static bool loaded(const AccountRecordsViewModel& vm)
    {
        return vm.loadState()->phase() == LoadState::Loaded;
    }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        // The view-models aren't handed a translation object, so the shared instance has to be set
        // before one is built. Switching the language on this object is then what changes their
        // texts.
        L10n::setInstance(l10n.get());
    }
    // The server must be ready before the fixture starts and signs in. When a QVERIFY fails here,
    // Qt Test skips the test body, so tests can rely on a signed-in account.
    void init()
    {
        fx = std::make_unique<SignInFixture>();
        QVERIFY(fx->server.ready());
        fx->start();
        QVERIFY(fx->login());
    }
    // Runs after the test body has returned, so view-models local to a test are gone before the
    // account they point to.
    void cleanup() { fx.reset(); }

    void unnamedDeviceAndRemovalReloads()
    {
        standin::Device blank;
        blank.id = QStringLiteral("dev-blank");
        blank.lastSeenMs = fx->clock.wallMs() - 45'000;
        demo().devices.append(blank);
        // Taken after the append, so it includes the blank device; the removal must bring both the
        // rows and the backend's list to count - 1.
        const qsizetype count = demo().devices.size();

        DevicesViewModel vm(fx->account.get(), fx->clock);
        QTRY_VERIFY(loaded(vm));
        QCOMPARE(vm.rowList().size(), count);
        const int row = rowNamed(vm, QStringLiteral("Unnamed device"));
        QVERIFY(row >= 0);
        QCOMPARE(vm.rowList().at(row).meta, QStringLiteral("just now"));
        QCOMPARE(vm.rowList().at(row).id, QStringLiteral("dev-blank"));

        // Asked first; cancelling sends nothing, and a stray confirm after it neither.
        QSignalSpy asked(&vm, &AccountRecordsViewModel::confirmationRequested);
        // ask only records the row and raises the question; the request waits for confirm.
        vm.ask(row);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(vm.confirmBody(), en().deviceRevokeBody(QStringLiteral("Unnamed device")));
        // The open question follows a change of language, the stand-in name too.
        l10n->setChosenLanguage(QStringLiteral("fa"));
        QCOMPARE(vm.confirmBody(), l10n->messages().deviceRevokeBody(l10n->messages().deviceUnknown()));
        QVERIFY(!vm.confirmBody().contains(QStringLiteral("The record for")));
        l10n->setChosenLanguage(QStringLiteral("en"));
        vm.cancel();
        vm.confirm();
        // Gives a wrongly sent request time to arrive; without it, a count of zero would prove
        // nothing.
        fx->settle();
        QCOMPARE(fx->backend().hits(kDeviceRoute), 0);

        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QSignalSpy dropped(&vm, &AccountRecordsViewModel::dropped);
        vm.ask(row);
        vm.confirm();
        // The checks below read the new list straight after this wait, so they rely on dropped
        // being sent once the reload has finished, not merely once the DELETE was answered.
        QVERIFY(dropped.wait());
        QCOMPARE(dropped.first().at(0).toBool(), true);
        QCOMPARE(notices.last().at(0).toString(), en().deviceRevokeSuccess());
        QCOMPARE(fx->backend().requestsTo(kDeviceRoute, "DELETE").size(), 1);
        // The route pattern matches any device, so the path is what proves that the asked row was
        // removed.
        QVERIFY(fx->backend().requestsTo(kDeviceRoute).first().path.endsWith("/dev-blank"));
        // The list was read again and no longer holds it.
        QVERIFY(fx->backend().hits(kDevicesRoute, "GET") >= 1);
        QVERIFY(loaded(vm));
        QCOMPARE(vm.rowList().size(), count - 1);
        QCOMPARE(demo().devices.size(), count - 1);
        QCOMPARE(rowNamed(vm, QStringLiteral("Unnamed device")), -1);
    }

    // deleteDevice and revokeSession throw on a refusal: that is the failure
    // notice, and the list is read again all the same.
    // The screen is left while the backend answers a removal: the outcome
    // is still told where the user is now.
    void aRemovalOutcomeOutlivesTheScreen_data()
    {
        QTest::addColumn<standin::Fault>("fault");
        QTest::addColumn<QString>("notice");
        standin::Fault refused = standin::Fault::reply(500, R"({"error":"internal"})");
        // Both rows hold the answer back for 300 ms, which leaves time to destroy the view-model
        // while the request is still open.
        refused.headDelayMs = 300;
        QTest::newRow("refused") << refused << "Couldn't remove device";
        QTest::newRow("removed") << standin::Fault::delay(300) << "Device removed";
    }
    void aRemovalOutcomeOutlivesTheScreen()
    {
        QFETCH(standin::Fault, fault);
        auto vm = make(QStringLiteral("devices"));
        QTRY_VERIFY(loaded(*vm));
        QVERIFY(!vm->rowList().isEmpty());
        // Limits the fault to a single DELETE on this route.
        fault.method = "DELETE";
        fault.times = 1;
        fx->backend().setFault(kDeviceRoute, fault);
        const QString tokenBefore = fx->account->session()->accessToken;
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm->ask(0);
        vm->confirm();
        // The request must have reached the backend before the view-model goes; otherwise the test
        // could pass or fail on a removal that was never sent.
        QTRY_COMPARE(fx->backend().hits(kDeviceRoute, "DELETE"), 1);
        vm.reset();
        // With the view-model gone there is no dropped signal to wait for. The notice comes
        // through the shared Notices object, and exactly one is expected.
        QTRY_COMPARE(notices.size(), 1);
        QTEST(notices.first().at(0).toString(), "notice");
        // The removal goes on to ask whether this client's own session
        // survived it (a token refresh): it ends before the account goes.
        QTRY_VERIFY(fx->account->session() && fx->account->session()->accessToken != tokenBefore);
    }

    void refusedRemovalShowsFailureAndReloads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("listRoute");
        QTest::addColumn<QString>("notice");
        QTest::newRow("device") << "devices" << kDeviceRoute << kDevicesRoute << "Couldn't remove device";
        QTest::newRow("session") << "sessions" << kSessionRoute << kSessionsRoute << "Couldn't end session";
    }
    void refusedRemovalShowsFailureAndReloads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, route);
        QFETCH(QString, listRoute);
        auto vm = make(kind);
        QTRY_VERIFY(loaded(*vm));
        const qsizetype rows = vm->rowList().size();
        QVERIFY(rows > 0);
        // Only the route of a single record is refused. The list route keeps answering, so the
        // reload after the failure can succeed.
        fx->backend().setFault(route, standin::Fault::reply(500, R"({"error":"internal"})"));
        // Forgets the GET of the first load, so the count of 1 checked below is the reload alone.
        fx->backend().clearRequests();

        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QSignalSpy dropped(vm.get(), &AccountRecordsViewModel::dropped);
        vm->ask(0);
        vm->confirm();
        QVERIFY(dropped.wait());
        QCOMPARE(dropped.first().at(0).toBool(), false);
        QTEST(notices.last().at(0).toString(), "notice");
        QCOMPARE(fx->backend().hits(listRoute, "GET"), 1);
        QVERIFY(loaded(*vm));
        // Nothing was removed on the backend, so the reloaded list must have its old length; a row
        // taken out early on the client would show here.
        QCOMPARE(vm->rowList().size(), rows);
    }

    void failedLoadShowsErrorAndRetryRecovers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("route");
        QTest::addColumn<standin::Fault>("fault");
        QTest::addColumn<QString>("error");
        // The body carries a text of the backend's own, and the expected message is the general
        // one for server errors, so a body leaking to the screen fails the row.
        const standin::Fault server = standin::Fault::reply(500, R"({"error":"db shard 7 exploded"})");
        standin::Fault closed;
        closed.close = true;
        // A reply that arrives but can't be parsed counts as an unexpected error, not as a
        // connection or server one.
        standin::Fault garbled;
        garbled.notJson = true;
        QTest::newRow("devices, server") << "devices" << kDevicesRoute << server << "Server error. Please try again in a moment.";
        QTest::newRow("sessions, server") << "sessions" << kSessionsRoute << server << "Server error. Please try again in a moment.";
        QTest::newRow("devices, connection closed") << "devices" << kDevicesRoute << closed << "Can't reach the server. Check your connection.";
        QTest::newRow("sessions, not JSON") << "sessions" << kSessionsRoute << garbled << "Something went wrong. Please try again.";
    }
    void failedLoadShowsErrorAndRetryRecovers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, route);
        QFETCH(standin::Fault, fault);
        // Set before the view-model is built, because building it starts the first load.
        fx->backend().setFault(route, fault);
        auto vm = make(kind);
        // Failed, never Empty, and saying why.
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Failed);
        QTEST(vm->loadState()->text(), "error");
        QVERIFY(vm->rowList().isEmpty());

        fx->backend().clearFault(route);
        vm->reload();
        // Checked without waiting: reload has to enter Loading before it returns, so the old error
        // doesn't linger while the request is under way.
        QCOMPARE(vm->loadState()->phase(), LoadState::Loading);
        QTRY_VERIFY(loaded(*vm));
        QVERIFY(!vm->rowList().isEmpty());
        // The error text must go with the failure; a leftover would still be there beside the
        // loaded rows.
        QVERIFY(vm->loadState()->text().isEmpty());
    }

    // A good load without records says so, each screen in its own words.
    void anEmptyListSaysSo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("text");
        QTest::newRow("devices") << "devices" << kDevicesRoute
                                 << "No devices yet — start the tunnel to register this one here.";
        QTest::newRow("sessions") << "sessions" << kSessionsRoute
                                  << "No active sessions yet — sign in on another device to see it here.";
    }
    void anEmptyListSaysSo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, route);
        // A successful reply with an empty array, so the phase must be Empty rather than Failed.
        // The field name differs between the two routes.
        const QByteArray list = kind == QLatin1String("devices") ? R"({"devices":[]})" : R"({"sessions":[]})";
        fx->backend().setFault(route, standin::Fault::reply(200, list));
        auto vm = make(kind);
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Empty);
        QTEST(vm->loadState()->text(), "text");
        QVERIFY(vm->rowList().isEmpty());
    }

    // A reload replaces the pending load: a slow failure that answers after
    // a quick success is ignored.
    void laterLoadWins()
    {
        // The first load gets a failure that answers after 400 ms. With times at 1 the fault is
        // used up by that request, and the reload gets the normal, quick answer.
        standin::Fault slow = standin::Fault::reply(500, R"({"error":"late"})");
        slow.headDelayMs = 400;
        slow.times = 1;
        fx->backend().setFault(kDevicesRoute, slow);
        DevicesViewModel vm(fx->account.get(), fx->clock);
        // Makes sure the first request has taken the slow fault. Reloading earlier could hand the
        // fault to the second request and turn the test round.
        QTRY_COMPARE(fx->backend().hits(kDevicesRoute), 1);
        vm.reload();
        QTRY_VERIFY(loaded(vm));
        QCOMPARE(vm.rowList().size(), demo().devices.size());
        // 600 ms outlasts the 400 ms delay, so the late failure would have arrived by now. The
        // checks after it repeat the earlier ones to show that neither phase nor rows moved.
        QTest::qWait(600);
        QVERIFY(loaded(vm));
        QCOMPARE(vm.rowList().size(), demo().devices.size());
    }

    void sessionRowsAndRevokeEndsItOnTheBackend()
    {
        // Signs in on the backend directly, giving the same account a second session beside this
        // client's own; hence the two rows expected below.
        const standin::IssuedTokens other = fx->backend().signIn(QString::fromLatin1(BackendFixture::kDemoEmail),
                                                                 QStringLiteral("Ann's tablet"));
        standin::SessionRecord* record = fx->backend().state().sessionById(other.sessionId);
        QVERIFY(record);
        // Contains both "iPad" and "iOS", and the iOS check comes first, so the icon expected
        // below is the phone.
        record->userAgent = QStringLiteral("iPad; iOS 17");
        // Without an address the second line is the age alone: 5 * 60,000 ms back gives "5m ago"
        // with no separator before it.
        record->ipAddress.clear();
        record->lastUsedMs = fx->clock.wallMs() - 5 * 60'000;

        SessionsViewModel vm(fx->account.get(), fx->clock);
        QTRY_VERIFY(loaded(vm));
        QCOMPARE(vm.rowList().size(), 2);
        const int row = rowNamed(vm, QStringLiteral("Ann's tablet"));
        QVERIFY(row >= 0);
        // A copy, so it stays valid when the list is reloaded. With exactly two rows, 1 - row is
        // the index of the other one.
        const DeviceRow tablet = vm.rowList().at(row);
        QCOMPARE(tablet.icon, QStringLiteral("phone_iphone"));
        QCOMPARE(tablet.detail, QStringLiteral("iPad; iOS 17"));
        QCOMPARE(tablet.meta, QStringLiteral("5m ago"));
        // This client's own session: its address and its platform.
        const DeviceRow own = vm.rowList().at(1 - row);
        QVERIFY(own.meta.startsWith(QStringLiteral("127.0.0.1 \u00B7 ")));
        QVERIFY(own.detail.startsWith(QStringLiteral("tarvex-")));

        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QSignalSpy dropped(&vm, &AccountRecordsViewModel::dropped);
        vm.ask(row);
        QCOMPARE(vm.confirmBody(), en().sessionRevokeBody(QStringLiteral("Ann's tablet")));
        vm.confirm();
        QVERIFY(dropped.wait());
        QCOMPARE(dropped.first().at(0).toBool(), true);
        QCOMPARE(notices.last().at(0).toString(), en().sessionRevokeSuccess());
        // The record is looked up in the backend's state, which shows that the session really
        // ended there and wasn't just hidden from the list.
        QVERIFY(!fx->backend().state().sessionById(other.sessionId));
        QCOMPARE(vm.rowList().size(), 1);
        QCOMPARE(rowNamed(vm, QStringLiteral("Ann's tablet")), -1);
    }

    // This client's own session is marked and its ending is warned of; when
    // an ending leaves this client's session refused by the backend (the
    // flag sent or not), the client signs out at once through the normal
    // sign-out: the tunnel's account servers go and the session is gone
    // here before anything else is asked of the backend.
    void endingThisClientsOwnSessionSignsOutAtOnce_data()
    {
        // The columns vary whose session is ended, whether the list marks the client's own one,
        // and whether the view-model outlives the request. The second row has no mark to go by, so
        // the sign-out there can't depend on the flag.
        QTest::addColumn<bool>("endOwn");
        QTest::addColumn<bool>("flagSent");
        QTest::addColumn<bool>("leaves");  // the screen is left while the backend answers
        QTest::newRow("own session, marked") << true << true << false;
        QTest::newRow("own session, the backend does not say") << true << false << false;
        QTest::newRow("another session") << false << true << false;
        QTest::newRow("own session, the screen left meanwhile") << true << true << true;
    }
    void endingThisClientsOwnSessionSignsOutAtOnce()
    {
        QFETCH(bool, endOwn);
        QFETCH(bool, flagSent);
        QFETCH(bool, leaves);
        const standin::IssuedTokens other = fx->backend().signIn(QString::fromLatin1(BackendFixture::kDemoEmail),
                                                                 QStringLiteral("Ann's tablet"));
        // The client's own session is found by exclusion: it is the one of this account that isn't
        // the session just issued to the tablet.
        QString ownId;
        standin::BackendState& state = fx->backend().state();
        const QString accountId = demo().id;
        for (const standin::SessionRecord& s : state.sessions) {
            if (s.accountId == accountId && s.id != other.sessionId)
                ownId = s.id;
        }
        QVERIFY(!ownId.isEmpty());
        // Replaces the list by a hand-built one that has the same sessions but no field saying
        // which is current. The reply is fixed at this moment and would go on listing an ended
        // session, so it suits only a case that ends signed out, as the one row using it does.
        if (!flagSent) {
            Json sessions = Json::array();
            for (const standin::SessionRecord& s : state.sessions) {
                if (s.accountId == accountId)
                    sessions.push_back(Json{{"id", s.id.toStdString()}, {"device_label", s.deviceLabel.toStdString()},
                                            {"created_at", state.iso(s.createdMs).toStdString()},
                                            {"expires_at", state.iso(s.refreshExpiresMs).toStdString()}});
            }
            fx->backend().setFault(kSessionsRoute, standin::Fault::reply(200, QByteArray::fromStdString(
                                                                                   Json{{"sessions", sessions}}.dump()))
                                                      .onMethod("GET"));
        }
        // A tunnel with one server, there to show the sign-out: the count falls from 1 to 0 when
        // the account's servers are taken away, and stays at 1 when another session is ended.
        TunnelFixture tunnelFx;
        tunnelFx.wait(tunnelFx.tunnel->addConfig(localServer()));
        QCOMPARE(tunnelFx.tunnel->configCount(), 1);

        // Passed to the view-model as the way to sign out. Being declared after the tunnel and
        // before the view-model, it is destroyed after the one that uses it and before the tunnel
        // it points to.
        SessionActions session(fx->account.get(), tunnelFx.tunnel.get(), nullptr);
        // Held by pointer so that one case can destroy it in the middle of a request. The
        // reference vm dangles after that reset, and that branch returns without using it again.
        auto owned = std::make_unique<SessionsViewModel>(fx->account.get(), fx->clock, &session);
        SessionsViewModel& vm = *owned;
        QTRY_VERIFY(loaded(vm));
        QCOMPARE(vm.rowList().size(), 2);
        // Either order of the two rows is accepted; 1 - own is then the other session.
        const int own = vm.rowList().at(0).id == ownId ? 0 : 1;
        QCOMPARE(vm.rowList().at(own).id, ownId);
        QCOMPARE(vm.rowList().at(own).mark, flagSent ? en().sessionThisDevice() : QString());
        QCOMPARE(vm.rowList().at(1 - own).mark, QString());

        const int row = endOwn ? own : 1 - own;
        vm.ask(row);
        // The special warning needs the backend's flag. Ending the own session without it shows
        // the general question, although the sign-out still follows.
        const bool warned = endOwn && flagSent;
        QCOMPARE(vm.confirmBody(), warned ? en().sessionRevokeCurrentBody()
                                          : en().sessionRevokeBody(vm.rowList().at(row).title));
        if (leaves) {
            // Holds the DELETE for 300 ms, so the view-model can go after the request has arrived
            // and before its answer. The sign-out must then happen without it, and is polled for
            // because no dropped signal can be awaited.
            standin::Fault slow = standin::Fault::delay(300).onMethod("DELETE");
            slow.times = 1;
            fx->backend().setFault(kSessionRoute, slow);
            vm.confirm();
            QTRY_COMPARE(fx->backend().hits(kSessionRoute, "DELETE"), 1);
            owned.reset();
            QTRY_VERIFY(!fx->account->hasSession());
            QTRY_COMPARE(tunnelFx.tunnel->configCount(), 0);
            return;
        }
        QSignalSpy dropped(&vm, &AccountRecordsViewModel::dropped);
        vm.confirm();
        QVERIFY(dropped.wait());
        QCOMPARE(dropped.first().at(0).toBool(), true);
        // Read directly after dropped, without polling: by the time the screen hears of the
        // outcome, the sign-out has to be complete, the tunnel's servers included.
        QCOMPARE(fx->account->hasSession(), !endOwn);
        QCOMPARE(tunnelFx.tunnel->configCount(), endOwn ? 0 : 1);
        QVERIFY(!state.sessionById(endOwn ? ownId : other.sessionId));
        // Only a client that is still signed in has a list to read again; after ending the
        // tablet's session, its own must be the one row left.
        if (!endOwn) {
            QCOMPARE(vm.rowList().size(), 1);
            QCOMPARE(vm.rowList().at(0).id, ownId);
        }
    }

    void scannedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("nonce"); // empty: rejected
        // The nonce is percent-decoded exactly once: "%2B" becomes a plus sign, which must neither
        // stay encoded nor turn into a space.
        QTest::newRow("sign-in code") << "tarvex-login://approve?n=abc%2B1" << "abc+1";
        // The right scheme and action with an empty value is still rejected, so an approval is
        // never requested without a nonce.
        QTest::newRow("no nonce") << "tarvex-login://approve?n=" << "";
        QTest::newRow("server link") << "tarvex://u1:k1@host.example:8443" << "";
        QTest::newRow("anything else") << "hello" << "";
    }
    void scannedTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, nonce);
        SessionsViewModel vm(fx->account.get(), fx->clock);
        QTRY_VERIFY(loaded(vm));
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QSignalSpy approval(&vm, &SessionsViewModel::approvalRequested);
        vm.scanned(text);
        // Each text must lead to exactly one of the two outcomes, so both signals are counted: a
        // rejection gives one notice and no approval, a sign-in code the reverse.
        if (nonce.isEmpty()) {
            QCOMPARE(approval.size(), 0);
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().at(0).toString(), en().qrLoginRejectedTitle());
        } else {
            QCOMPARE(notices.size(), 0);
            QCOMPARE(approval.size(), 1);
            QCOMPARE(approval.first().at(0).toString(), nonce);
        }
    }

    void onlyAnApprovalReloads()
    {
        SessionsViewModel vm(fx->account.get(), fx->clock);
        QTRY_VERIFY(loaded(vm));
        // Drops the request of the first load, so the counts below belong to approvalFinished
        // alone.
        fx->backend().clearRequests();
        vm.approvalFinished(false);
        QVERIFY(!vm.loadState()->busy());
        // Gives a reload started by mistake time to reach the backend before the count of zero is
        // read.
        fx->settle();
        QCOMPARE(fx->backend().hits(kSessionsRoute), 0);
        vm.approvalFinished(true);
        // The reload must have begun before approvalFinished returns. This also keeps the wait
        // below honest, since loaded was already true from the first load.
        QCOMPARE(vm.loadState()->phase(), LoadState::Loading);
        QTRY_VERIFY(loaded(vm));
        QCOMPARE(fx->backend().hits(kSessionsRoute), 1);
    }
};

// Starts a GUI application object, unlike the guiless main of the rules test, so this test needs a
// usable Qt platform plugin where it runs.
QTEST_MAIN(DevicesViewModelTest)
#include "DevicesViewModelTest.moc"
