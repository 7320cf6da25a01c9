// The account tab against the stand-in backend and the stand-in engine:
// the header, copying the account ID, sync (also with the backend down) and
// the sign-out sequence with a tunnel stop that hangs.

#include "fixtures/SignInFixture.h"
#include "l10n/L10n.h"
#include "l10n/AppLocalizations.h"
#include "platform/Clipboard.h"
#include "fixtures/TunnelFixture.h"
#include "ui/Notices.h"
#include "ui/SessionActions.h"
#include "ui/screens/account/AccountFormat.h"
#include "ui/screens/account/AccountViewModel.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QMimeData>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;

// Runs the account view model on real signed-in state: init() builds a new backend fixture and
// tunnel fixture for each test, and makeVm() joins them through a SessionActions object. A test
// then drives the view model and reads the result in three places: its own properties, the notices
// posted to the shared Notices instance, and the account's stores. The pieces are linked by raw
// pointers, so they must go in reverse order, the view model at the end of the test and the rest
// in cleanup(). The header texts are plain functions and are checked from a table, without a view
// model.
Q_DECLARE_METATYPE(std::optional<tarvex::MeResponse>)

class AccountTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    std::unique_ptr<SignInFixture> fx;
    std::unique_ptr<TunnelFixture> tf;
    Clipboard clipboard;

    // Reads the shared instance, so it works only once initTestCase() has installed it. Expected
    // texts come from here, which keeps these comparisons independent of the exact wording.
    const AppLocalizations& en() { return L10n::instance()->messages(); }

    // Held by the test because the view model gets only a raw pointer to it.
    std::unique_ptr<SessionActions> session;

    // Only the disconnect limit is replaced; the other limits keep their defaults. A second call
    // destroys the previous SessionActions, so a view model made earlier in the same test must not
    // be used after it.
    std::unique_ptr<AccountViewModel> makeVm(std::chrono::milliseconds limit = 6s)
    {
        SessionActions::Limits limits;
        limits.disconnect = limit;
        session = std::make_unique<SessionActions>(fx->account.get(), tf->tunnel.get(), nullptr, limits);
        return std::make_unique<AccountViewModel>(
            AccountViewModel::Providers{fx->account.get(), nullptr, nullptr, session.get()}, &clipboard);
    }

    // With nothing posted this gives an empty string, so the comparison fails with a readable
    // message where last() on an empty spy would be undefined.
    static QString lastNotice(QSignalSpy& spy) { return spy.isEmpty() ? QString() : spy.last().at(0).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }

    void init()
    {
        fx = std::make_unique<SignInFixture>();
        QVERIFY(fx->server.ready());
        tf = std::make_unique<TunnelFixture>(fastTimings());
        fx->start();
    }
    void cleanup()
    {
        // The session goes first: it was given raw pointers to the tunnel in tf and the account in
        // fx.
        session.reset();
        tf.reset();
        fx.reset();
    }

    void header_data()
    {
        // A column type has to be known to the meta-type system, which is what the macro above the
        // class is for.
        QTest::addColumn<std::optional<MeResponse>>("me");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("methodsShown");
        QTest::addColumn<QString>("summary");
        // Has both an address and a number, so its row shows that the address wins the headline.
        MeResponse both;
        both.email = QStringLiteral("a@b.c");
        both.accountNumber = QStringLiteral("1234");
        both.plan = QStringLiteral("pro_month");
        both.hasPassword = true;
        both.hasPassphrase = true;
        MeResponse numberOnly;
        numberOnly.accountNumber = QStringLiteral("5678");
        numberOnly.oauthProvider = QStringLiteral("github");
        MeResponse google;
        google.oauthProvider = QStringLiteral("google");
        QTest::newRow("no profile") << std::optional<MeResponse>() << QStringLiteral("\u2014") << QStringLiteral("\u2014")
                                    << false << QString();
        QTest::newRow("e-mail heads") << std::optional(both) << QStringLiteral("a@b.c") << QStringLiteral("pro_month")
                                      << true << QStringLiteral("Linked: passphrase, email");
        // A provider other than Google still counts as a login method, so the section is shown,
        // yet the summary does not name it and says that nothing is linked.
        QTest::newRow("number only, other provider") << std::optional(numberOnly) << QStringLiteral("Account 5678")
                                                     << QStringLiteral("free") << true
                                                     << QStringLiteral("No linked login methods");
        QTest::newRow("google") << std::optional(google) << QStringLiteral("\u2014") << QStringLiteral("free") << true
                                << QStringLiteral("Linked: Google");
        // An empty profile differs from no profile: the plan reads "free" here and a dash there,
        // while the headline is a dash in both.
        QTest::newRow("nothing linked") << std::optional(MeResponse{}) << QStringLiteral("\u2014")
                                        << QStringLiteral("free") << false << QString();
    }
    void header()
    {
        QFETCH(std::optional<MeResponse>, me);
        QFETCH(QString, headline);
        QCOMPARE(account::headline(me, en()), headline);
        QTEST(account::planText(me), "plan");
        QTEST(account::hasLoginMethods(me), "methodsShown");
        // summariseMethods() takes the profile itself, so the optional is dereferenced only when
        // there are methods to list. For the rows without methods the summary column is not
        // compared.
        if (account::hasLoginMethods(me))
            QTEST(account::summariseMethods(*me, en()), "summary");
    }

    void signedInHeaderAndCopy()
    {
        // Made before the login on purpose: the view model has to pick up the new session and
        // profile by itself.
        auto vm = makeVm();
        QVERIFY(!vm->signedIn());
        QVERIFY(fx->login());
        QTRY_VERIFY(vm->signedIn());
        QTRY_COMPARE(vm->headline(), QString::fromLatin1(BackendFixture::kDemoEmail));
        QVERIFY(!vm->accountNumber().isEmpty());
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm->copyAccountId();
        // The number goes as plain text: it is no secret.
        QCOMPARE(QGuiApplication::clipboard()->text(), vm->accountNumber());
        // KDE clipboard managers read this format as a request to keep the content out of their
        // history; it belongs on secrets only.
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
        QVERIFY(!clipboard.secretPending());
        QCOMPARE(lastNotice(notices), en().copied());
    }

    void syncReportsTheOutcome()
    {
        QVERIFY(fx->login());
        auto vm = makeVm();
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // waitFor() runs the event loop until the coroutine ends, so the notice and the syncing
        // flag can be checked without a further wait.
        QCoro::waitFor(vm->runSync());
        QCOMPARE(lastNotice(notices), en().syncedJustNow());
        QVERIFY(!vm->syncing());

        // The backend down: the failure is shown, never "Synced just now".
        fx->backend().stop();
        QCoro::waitFor(vm->runSync());
        // The spy still holds the notice of the first sync. Comparing the last entry therefore
        // proves that the failure posted one of its own.
        QCOMPARE(lastNotice(notices), en().syncFailed());
        QVERIFY(!vm->syncing());
    }

    void signOutWithAHangingStopEndsWithinTheLimit()
    {
        QVERIFY(fx->login());
        tf->tunnel->addConfig(localServer());
        tf->wait(tf->tunnel->connect());
        QCOMPARE(tf->tunnel->state(), TunnelState::Connected);
        // Scripted only after the connection stands, so that the stop made by the sign-out is the
        // call that hangs.
        EngineStandin::script("TarvexStopTunnel", {{"hang", true}});

        auto vm = makeVm(300ms);
        QSignalSpy out(vm.get(), &AccountViewModel::signedOut);
        QElapsedTimer clock;
        clock.start();
        vm->signOut();
        // The flag is up as soon as signOut() returns, before the event loop has run again.
        QVERIFY(vm->signingOut());
        QTRY_COMPARE(out.size(), 1);
        // The lower bound shows that the sign-out did wait for the tunnel. The upper one leaves
        // room for a slow machine but lies under the 6 s default of makeVm(), so a limit of 300 ms
        // that was ignored would fail here.
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(!fx->account->session());
        QVERIFY(!vm->signedIn());
        // Nothing of the account is left in the stores.
        QVERIFY(!fx->account->me());
        QVERIFY(!fx->account->subscription());
        QVERIFY(!fx->account->config());
        // Searches the stored values, not the keys; on a failure the key is printed to tell which
        // entry was left behind.
        for (auto it = fx->secrets.values.cbegin(); it != fx->secrets.values.cend(); ++it)
            QVERIFY2(!it->second.contains(QLatin1String("token")), qPrintable(it->first));
        // Lets the held stop call return before cleanup() takes the tunnel fixture down.
        EngineStandin::release("TarvexStopTunnel");
    }
};

QTEST_MAIN(AccountTest)
#include "AccountTest.moc"
