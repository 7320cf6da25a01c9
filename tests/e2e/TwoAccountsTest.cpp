// Two accounts one after the other on one client, through the real root with
// both stand-ins: nothing of the first session acts in the next one. One
// row for each piece of the first that could still be under way when it
// ends: its token refresh, a refresh during the sign-out's own waits, a
// request the backend does not answer, credentials of a new account owed
// at a lock reset, a dialog of its window, and the older single-server
// profile a start migrates.

#include "e2e/ScreenSteps.h"
#include "fakes/TaskRunner.h"

#include "lock/LockProvider.h"
#include "platform/PreferenceStore.h"
#include "tunnel/TunnelProvider.h"
#include "ui/NewCredentials.h"
#include "ui/SessionActions.h"

#include <QAccessible>
#include <QFile>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTrialEmail = "trial@tarvex.test";
constexpr const char* kTrialPassword = "tarvex-trial-2026";
constexpr auto kLogoutLimit = 400ms;
constexpr auto kReportLimit = 400ms;

enum class Row {
    SlowRefreshAcrossSignIn,
    RefreshDuringSignOutWaits,
    SilentBackend,
    LockResetWithCredentialsOwed,
    PromoDialogAtBackendEnd,
    OlderProfileAfterSignOut,
};

void tune(Root::Options& o)
{
    // A rejection is re-confirmed by the next one, whenever it comes.
    o.account.rejectionConfirm = 0ms;
    o.account.logoutLimit = kLogoutLimit;
    o.errorReportLimit = kReportLimit;
}

QString refreshTokenSent(const standin::RecordedRequest& r)
{
    return standin::textOf(r.json(), "refresh_token");
}

// Every text the accessibility tree of the window offers, joined.
QString accessibleTexts(QAccessibleInterface* node, int depth = 0)
{
    if (!node || depth > 200)
        return {};
    QString all = node->text(QAccessible::Name) + QLatin1Char('\n') + node->text(QAccessible::Value)
        + QLatin1Char('\n') + node->text(QAccessible::Description) + QLatin1Char('\n');
    for (int i = 0; i < node->childCount(); ++i)
        all += accessibleTexts(node->child(i), depth + 1);
    return all;
}

// Every "text" a shown item of the window holds, popups included.
QString shownTexts(const AppFixture& app)
{
    QString all;
    for (QQuickItem* item : app.shownItems())
        all += item->property("text").toString() + QLatin1Char('\n');
    return all;
}

} // namespace

Q_DECLARE_METATYPE(Row)

class TwoAccountsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    TunnelProvider* tunnel() const { return app->root->tunnel(); }
    AccountProvider* account() const { return app->root->account(); }
    standin::StandinBackend& backend() const { return app->backend.backend; }

    // A new root over the same folder: the client started again.
    void restart()
    {
        app->engine.reset();
        app->root.reset();
        Root::Options options;
        options.fallbackFronts = {};
        options.account.builtInBaseUrl = backend().apiBaseUrl();
        options.urlOpener = app->urlOpener;
        tune(options);
        app->root = std::make_unique<Root>(Paths::under(app->dir.path()), options);
        app->engine = std::make_unique<QQmlApplicationEngine>();
        app->root->show(*app->engine);
    }

    bool signedOutNow(QCoro::Task<void>& ending)
    {
        return AppFixture::waitUntil([&] {
            return ending.isReady() && app->page() == AuthGate::Page::Login && !app->root->session()->signingOut();
        });
    }

    bool signInAsTrial()
    {
        auto out = launch(account()->login(QString::fromLatin1(kTrialEmail), QStringLiteral("en"),
                                           QString::fromLatin1(kTrialPassword)));
        return AppFixture::waitUntil([&] { return out->finished; }) && out->ok() && *out->value
            && account()->hasSession();
    }

    // The backend's record of the session whose refresh token is `token`.
    QString sessionIdOf(const QString& token)
    {
        for (const standin::SessionRecord& s : backend().state().sessions)
            if (s.refreshToken == token)
                return s.id;
        return {};
    }
    bool sessionListed(const QString& id)
    {
        for (const standin::SessionRecord& s : backend().state().sessions)
            if (s.id == id)
                return true;
        return false;
    }

    // The first account's access token expires within a minute, so its
    // first call refreshes; the refresh is held at the backend. It signs
    // out and the second signs in while the refresh waits: the refresh
    // stops with its session, and the second account's refresh token is
    // never spent by it.
    void slowRefreshAcrossSignIn()
    {
        backend().setFault(QStringLiteral("/v1/auth/refresh"), standin::Fault::held());
        const standin::IssuedTokens first = backend().signIn(QString::fromLatin1(BackendFixture::kDemoEmail));
        const Session soon{first.accessToken, first.refreshToken, QDateTime::currentDateTime().addSecs(30)};
        auto adopting = launch(account()->adoptSession(soon));
        QVERIFY(AppFixture::waitUntil([&] { return backend().held(QStringLiteral("/v1/auth/refresh")) == 1; }));

        QCoro::Task<void> ending = app->root->session()->signOut();
        QVERIFY(signedOutNow(ending));
        // Stopped with its session, not left to a later limit.
        QVERIFY(AppFixture::waitUntil([&] { return backend().held() == 0 && backend().openRequests() == 0; }, 2000));

        backend().clearFault(QStringLiteral("/v1/auth/refresh"));
        QVERIFY(signInAsTrial());
        const QString secondRefresh = account()->session()->refreshToken;
        backend().release();
        QVERIFY(AppFixture::waitUntil([&] { return adopting->finished; }));
        QTest::qWait(50);
        for (const standin::RecordedRequest& r : backend().requestsTo(QStringLiteral("/v1/auth/refresh")))
            QVERIFY2(refreshTokenSent(r) != secondRefresh, "the first session's refresh spent the second's token");

        // The second account's tokens are good: a refresh now succeeds and it stays signed in.
        auto asked = launch(account()->sessionRefused());
        QVERIFY(AppFixture::waitUntil([&] { return asked->finished; }));
        QVERIFY(asked->ok());
        QVERIFY(!*asked->value);
        QVERIFY(account()->hasSession());
        const auto refreshes = backend().requestsTo(QStringLiteral("/v1/auth/refresh"));
        QCOMPARE(refreshTokenSent(refreshes.last()), secondRefresh);
        QCOMPARE(refreshes.last().status, 200);
    }

    // A refresh that ends while the sign-out waits for the tunnel to stop
    // rotates the token; the backend is told with the new one, and the
    // session leaves the account's session list.
    void refreshDuringSignOutWaits()
    {
        QVERIFY(signInAsDemo(*app));
        tunnel()->connectTunnel();
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; }));
        const QString id = sessionIdOf(account()->session()->refreshToken);
        QVERIFY(!id.isEmpty());

        EngineStandin::calls(nullptr, true);
        EngineStandin::script("TarvexStopTunnel", {{"hang", true}});
        QCoro::Task<void> ending = app->root->session()->signOut();
        QVERIFY(AppFixture::waitUntil([&] { return !EngineStandin::calls("TarvexStopTunnel").empty(); }));
        auto refreshing = launch(account()->sessionRefused());
        QVERIFY(AppFixture::waitUntil([&] { return refreshing->finished; }));
        QVERIFY(refreshing->ok() && !*refreshing->value);
        QCOMPARE(backend().requestsTo(QStringLiteral("/v1/auth/refresh")).last().status, 200);
        EngineStandin::release("TarvexStopTunnel");

        QVERIFY(signedOutNow(ending));
        QVERIFY(AppFixture::waitUntil([&] {
            const auto outs = backend().requestsTo(QStringLiteral("/v1/auth/logout"), "POST");
            return !outs.isEmpty() && outs.last().status != 0;
        }));
        QVERIFY2(!sessionListed(id), "the backend still lists the ended session");
        EngineStandin::unscript("TarvexStopTunnel");
    }

    // A backend that answers neither the error report nor the sign-out:
    // each request stops at its own limit, not at the transport's later one.
    void silentBackend()
    {
        QVERIFY(signInAsDemo(*app));
        backend().setFault(QStringLiteral("/v1/support/client-errors"), standin::Fault::silent());
        backend().setFault(QStringLiteral("/v1/auth/logout"), standin::Fault::silent());
        QVERIFY(AppFixture::waitUntil([&] { return backend().openRequests() == 0; }));

        // A failed start files a report, which the backend holds.
        EngineStandin::script("TarvexStartTunnel", {{"reply", "stand-in start failure"}});
        EngineStandin::script("TarvexStartDesktopVPN", {{"reply", "stand-in start failure"}});
        tunnel()->connectTunnel();
        QVERIFY(AppFixture::waitUntil([&] {
            return backend().hits(QStringLiteral("/v1/support/client-errors")) == 1 && backend().openRequests() == 1;
        }));
        // Still signed in: only its limit ends it, well before the 15 s head limit.
        QVERIFY(AppFixture::waitUntil([&] { return backend().openRequests() == 0; }, 3000));
        QVERIFY(account()->hasSession());
        EngineStandin::unscript();

        QCoro::Task<void> ending = app->root->session()->signOut();
        QVERIFY(signedOutNow(ending));
        QVERIFY(AppFixture::waitUntil([&] { return backend().hits(QStringLiteral("/v1/auth/logout"), "POST") == 1; }));
        QVERIFY(AppFixture::waitUntil([&] { return backend().openRequests() == 0; }, 3000));

        // The next account's calls are unhurt.
        QVERIFY(signInAsTrial());
        QVERIFY(account()->me().has_value());
    }

    // A new account made while a PIN is set shows its credentials under the
    // lock; whoever presses "Forgot PIN?" proves nothing, so the reset drops
    // them: nothing of them is shown or reachable through accessibility.
    void lockResetWithCredentialsOwed()
    {
        QVERIFY(test::run(app->root->lock()->setPin(QStringLiteral("1234"))).value.value_or(false));
        app->root->lock()->lockNow();
        NewCredentials* credentials = app->root->newCredentials();
        QVERIFY(openScreen(*app, Navigator::PassphraseSignup, QStringLiteral("passphraseSignupScreen")));
        QVERIFY(credentials->signUp(QString()));
        QVERIFY(AppFixture::waitUntil([&] { return credentials->accountShown(); }));
        const QString number = credentials->accountNumber();
        const QString passphrase = credentials->accountPassphrase();
        QVERIFY(!number.isEmpty() && !passphrase.isEmpty());
        QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::PinLock; }));

        QVERIFY(waitSettled(*app, QStringLiteral("pinLock-forgot")) && pressOn(*app, QStringLiteral("pinLock-forgot")));
        QVERIFY(waitSettled(*app, QStringLiteral("pinLock-forgot-confirm"))
                && pressOn(*app, QStringLiteral("pinLock-forgot-confirm")));
        QVERIFY(AppFixture::waitUntil(
            [&] { return app->page() == AuthGate::Page::Login && !app->root->session()->signingOut(); }));
        QVERIFY(app->waitForItem(QStringLiteral("loginScreen")));
        QVERIFY(waitSettled(*app, QStringLiteral("loginScreen")));

        QVERIFY(!credentials->accountShown());
        QVERIFY(credentials->accountNumber().isEmpty() && credentials->accountPassphrase().isEmpty());
        QCOMPARE(app->root->navigator()->depth(), 0);
        QVERIFY(!app->find(QStringLiteral("passphraseSignupScreen")));
        const QString onScreen = shownTexts(*app);
        QVERIFY(!onScreen.contains(number) && !onScreen.contains(passphrase));
        const QString tree = accessibleTexts(QAccessible::queryAccessibleInterface(app->window()));
        QVERIFY(!tree.isEmpty());
        QVERIFY(!tree.contains(number) && !tree.contains(passphrase));
        QVERIFY(!app->root->lock()->hasPin());
        photograph(*app, QStringLiteral("sign-in-after-lock-reset-with-owed-credentials"));
    }

    // The promo-code dialog, open over the connect screen and busy with a
    // redemption, when the backend ends the session: it goes with the
    // window, and nothing is left over the sign-in page.
    void promoDialogAtBackendEnd()
    {
        standin::Account& demo = *backend().state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
        demo.plan = QStringLiteral("free");
        demo.isTrial = false;
        demo.trialEndsMs.reset();
        demo.subscriptions = standin::Json::array();
        QVERIFY(signInAsDemo(*app));
        QVERIFY(pressWhenShown(*app, QStringLiteral("trial-promo")));
        QVERIFY(app->waitForItem(QStringLiteral("promoDialog-input")));
        app->type(app->find(QStringLiteral("promoDialog-input")), QStringLiteral("WELCOME30"));
        backend().setFault(QStringLiteral("/v1/me/promo/redeem"), standin::Fault::held());
        QVERIFY(pressOn(*app, QStringLiteral("promoDialog-apply")));
        QVERIFY(AppFixture::waitUntil([&] { return backend().held(QStringLiteral("/v1/me/promo/redeem")) == 1; }));
        QVERIFY(!app->popupItems().isEmpty());

        // The backend lets the session go; two refused reloads sign out.
        backend().state().revokeByRefreshToken(account()->session()->refreshToken);
        backend().expireAccessTokens();
        for (int i = 0; i < 2 && account()->hasSession(); ++i) {
            QCoro::Task<void> reload = account()->refreshMe();
            QVERIFY(AppFixture::waitUntil([&] { return reload.isReady(); }));
        }
        QVERIFY(AppFixture::waitUntil(
            [&] { return app->page() == AuthGate::Page::Login && !app->root->session()->signingOut(); }));
        QVERIFY(app->waitForItem(QStringLiteral("loginScreen")));
        // The held redemption stopped with the session.
        QVERIFY(AppFixture::waitUntil([&] { return backend().held() == 0; }, 2000));
        QVERIFY(AppFixture::waitUntil([&] { return app->popupItems().isEmpty(); }, 2000));
        QVERIFY(!app->find(QStringLiteral("promoDialog")));
        QVERIFY(waitSettled(*app, QStringLiteral("loginScreen")));
        photograph(*app, QStringLiteral("sign-in-after-backend-end-with-promo-dialog"));
        // The login screen takes input: nothing modal is over it.
        QVERIFY(app->find(QStringLiteral("login-email-input")));
        app->type(app->find(QStringLiteral("login-email-input")), QStringLiteral("x"));
        QCOMPARE(app->find(QStringLiteral("login-email-input"))->property("text").toString(), QStringLiteral("x"));
    }

    // An older client's single-server profile: the first start moves it into
    // the list and removes its whole entry from the clear preference file,
    // so after a sign-out emptied the list a later start finds nothing of it.
    void olderProfileAfterSignOut()
    {
        PreferenceStore& prefs = app->root->preferences();
        prefs.setString(QStringLiteral("server"), QStringLiteral("127.0.0.1:18999"));
        prefs.setString(QStringLiteral("sni"), QStringLiteral("legacy.example"));
        prefs.setString(QStringLiteral("user_id"), QStringLiteral("u-legacy-0007"));
        prefs.setString(QStringLiteral("psk"), QStringLiteral("legacy-psk-not-secret"));
        prefs.setString(QStringLiteral("fingerprint"), QStringLiteral("firefox"));
        prefs.setInt(QStringLiteral("rotation_threshold_kb"), 128);
        QVERIFY(prefs.flush());

        const auto prefsText = [&] {
            app->root->preferences().flush();
            const Paths paths = Paths::under(app->dir.path());
            QFile file(QDir(paths.applicationSupport).filePath(QString::fromLatin1(PreferenceStore::kFileName)));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const auto holdsNone = [&] {
            const QString text = prefsText();
            for (const QString& key : TunnelConfig::legacyProfileKeys())
                if (app->root->preferences().contains(key))
                    return false;
            return !text.contains(QLatin1String("u-legacy-0007")) && !text.contains(QLatin1String("legacy-psk"))
                && !text.contains(QLatin1String("127.0.0.1:18999"));
        };

        restart();
        QVERIFY(app->ready());
        QVERIFY(AppFixture::waitUntil([&] { return !tunnel()->serversLoading(); }));
        QCOMPARE(int(tunnel()->configs().size()), 1);
        QCOMPARE(tunnel()->configs().front().server, QStringLiteral("127.0.0.1:18999"));
        QVERIFY(holdsNone());

        QVERIFY(signInAsDemo(*app));
        QCoro::Task<void> ending = app->root->session()->signOut();
        QVERIFY(signedOutNow(ending));
        QVERIFY(tunnel()->configs().empty());
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->whenStored().isFinished(); }));

        restart();
        QVERIFY(app->ready());
        QVERIFY(AppFixture::waitUntil([&] { return !tunnel()->serversLoading(); }));
        QVERIFY(tunnel()->configs().empty());
        QCOMPARE(tunnel()->activeIndex(), -1);
        QVERIFY(holdsNone());
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>(std::function<void(BackendFixture&)>(), tune);
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
    }
    void cleanup()
    {
        EngineStandin::reset();
        app.reset();
    }

    void nothingOfTheFirstActsInTheNext_data()
    {
        QTest::addColumn<Row>("row");
        QTest::newRow("slow refresh across a sign-out and a sign-in") << Row::SlowRefreshAcrossSignIn;
        QTest::newRow("refresh during the sign-out's waits") << Row::RefreshDuringSignOutWaits;
        QTest::newRow("silent backend on the sign-out and on error reports") << Row::SilentBackend;
        QTest::newRow("lock reset with credentials owed") << Row::LockResetWithCredentialsOwed;
        QTest::newRow("promo dialog open and busy at a backend-ended session") << Row::PromoDialogAtBackendEnd;
        QTest::newRow("older profile migrated, signed out, restarted") << Row::OlderProfileAfterSignOut;
    }
    void nothingOfTheFirstActsInTheNext()
    {
        QFETCH(Row, row);
        switch (row) {
        case Row::SlowRefreshAcrossSignIn: return slowRefreshAcrossSignIn();
        case Row::RefreshDuringSignOutWaits: return refreshDuringSignOutWaits();
        case Row::SilentBackend: return silentBackend();
        case Row::LockResetWithCredentialsOwed: return lockResetWithCredentialsOwed();
        case Row::PromoDialogAtBackendEnd: return promoDialogAtBackendEnd();
        case Row::OlderProfileAfterSignOut: return olderProfileAfterSignOut();
        }
    }
};

QTEST_MAIN(TwoAccountsTest)
#include "TwoAccountsTest.moc"
