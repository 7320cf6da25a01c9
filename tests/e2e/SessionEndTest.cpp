// The end of a session through the real root with both stand-ins: every
// road that ends one, each taken while connected with the account's servers
// put in the list by a live binder, leaves the tunnel stopped, the list
// empty (in memory and on disk), the account's caches gone, and the next
// account's first window free of them. Beside the table: a passphrase
// linked under an ended session, and Escape on a new account's disclosure
// (the forgotten PIN with credentials owed is a row of TwoAccountsTest).

#include "e2e/ScreenSteps.h"
#include "fakes/TaskRunner.h"

#include "account/AccountConfigBinder.h"
#include "account/AccountConfigCache.h"
#include "core/Clock.h"
#include "lock/LockProvider.h"
#include "platform/Clipboard.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "routing/PolicyProvider.h"
#include "routing/SplitTunnelProvider.h"
#include "speedtest/SpeedTestHistory.h"
#include "tunnel/TunnelProvider.h"
#include "ui/NewCredentials.h"
#include "ui/SessionActions.h"
#include "ui/screens/devices/DevicesViewModel.h"

#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

constexpr const char* kDemoPsk = "demo-psk-not-secret-0001";
constexpr const char* kDemoUserId = "u-demo-0001";
constexpr const char* kTrialEmail = "trial@tarvex.test";
constexpr const char* kTrialPassword = "tarvex-trial-2026";
constexpr const char* kTrialPsk = "trial-psk-not-secret-0002";

enum class Road { AccountTab, OwnSessionRemoved, ForgottenPin, RefusedProfile, RefusedConfig, TokenRejection };

bool holdsDemoCredentials(const std::vector<TunnelConfig>& configs)
{
    for (const TunnelConfig& c : configs) {
        if (c.psk == QLatin1String(kDemoPsk) || c.userId == QLatin1String(kDemoUserId))
            return true;
    }
    return false;
}

// The plain text of every value of a sealed store, read anew from its file.
QString sealedText(const QString& path, const QString& configDir, const QStringList& keys)
{
    FileSecretStore store(path, makePlatformCipher(configDir));
    QString all;
    for (const QString& key : keys)
        all += store.read(key).value_or(QString());
    return all;
}

} // namespace

Q_DECLARE_METATYPE(Road)

class SessionEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    TunnelProvider* tunnel() const { return app->root->tunnel(); }
    AccountProvider* account() const { return app->root->account(); }
    standin::StandinBackend& backend() const { return app->backend.backend; }

    bool shown(const QString& name) const
    {
        QQuickItem* item = app->find(name);
        return item && item->isVisible();
    }

    // The backend refuses this client's session from now on: its access
    // tokens are expired and its refresh token revoked.
    void refuseSession()
    {
        backend().state().revokeByRefreshToken(account()->session()->refreshToken);
        backend().expireAccessTokens();
    }

    bool connectNow()
    {
        tunnel()->connectTunnel();
        return AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; });
    }

private Q_SLOTS:
    void init()
    {
        // A rejection is re-confirmed by the next one, whenever it comes.
        app = std::make_unique<AppFixture>(std::function<void(BackendFixture&)>(),
                                           [](Root::Options& o) { o.account.rejectionConfirm = std::chrono::milliseconds(0); });
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
    }
    void cleanup() { app.reset(); }

    void everyRoadEndsTheSession_data()
    {
        QTest::addColumn<Road>("road");
        QTest::newRow("account tab") << Road::AccountTab;
        QTest::newRow("own session removed") << Road::OwnSessionRemoved;
        QTest::newRow("forgotten PIN") << Road::ForgottenPin;
        QTest::newRow("refused profile reload") << Road::RefusedProfile;
        QTest::newRow("refused configuration") << Road::RefusedConfig;
        QTest::newRow("token rejection") << Road::TokenRejection;
    }

    void everyRoadEndsTheSession()
    {
        QFETCH(Road, road);
        QVERIFY(signInAsDemo(*app));
        // The account's servers came through the live binder.
        QVERIFY(app->root->binder());
        QVERIFY(holdsDemoCredentials(tunnel()->configs()));
        // The routing policy mirrors the account's bypass domains into the rules.
        app->root->policy();
        auto* split = SingletonSlot<SplitTunnelProvider>::get();
        QVERIFY(AppFixture::waitUntil([&] { return split->excludedDomains().contains(QStringLiteral("bank.example")); }));
        QVERIFY(connectNow());
        // What the account leaves besides: a copied secret, a measured result, a refused sign-in's code.
        app->root->clipboard()->copySecret(QStringLiteral("secret-of-demo"));
        app->root->preferences().setString(QString::fromLatin1(SpeedTestHistory::kPreferenceKey), QStringLiteral("[]"));
        EngineStandin::calls(nullptr, true);

        std::unique_ptr<DevicesViewModel> devices;
        std::optional<QCoro::Task<void>> dropping;
        switch (road) {
        case Road::AccountTab:
            QVERIFY(pressOn(*app, QStringLiteral("navBar-2")));
            QVERIFY(pressWhenShown(*app, QStringLiteral("account-sign-out")));
            QVERIFY(waitSettled(*app, QStringLiteral("account-signOut-confirm")) && pressOn(*app, QStringLiteral("account-signOut-confirm")));
            break;
        case Road::OwnSessionRemoved: {
            devices = std::make_unique<DevicesViewModel>(account(), SystemClock::instance(), app->root->session());
            refuseSession();
            dropping.emplace(devices->drop(QStringLiteral("dev-phone")));
            break;
        }
        case Road::ForgottenPin:
            QVERIFY(test::run(app->root->lock()->setPin(QStringLiteral("1234"))).value.value_or(false));
            app->root->lock()->lockNow();
            QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::PinLock; }));
            QVERIFY(waitSettled(*app, QStringLiteral("pinLock-forgot")) && pressOn(*app, QStringLiteral("pinLock-forgot")));
            QVERIFY(waitSettled(*app, QStringLiteral("pinLock-forgot-confirm")) && pressOn(*app, QStringLiteral("pinLock-forgot-confirm")));
            break;
        case Road::RefusedProfile:
            refuseSession();
            for (int i = 0; i < 2 && account()->hasSession(); ++i) {
                QCoro::Task<void> reload = account()->refreshMe();
                QVERIFY(AppFixture::waitUntil([&] { return reload.isReady(); }));
            }
            break;
        case Road::RefusedConfig:
            refuseSession();
            for (int i = 0; i < 2 && account()->hasSession(); ++i) {
                QCoro::Task<void> reload = account()->refreshConfig();
                QVERIFY(AppFixture::waitUntil([&] { return reload.isReady(); }));
            }
            break;
        case Road::TokenRejection: {
            // Absorbed by one reload, re-confirmed by the other.
            refuseSession();
            QCoro::Task<void> first = account()->refreshConfig();
            QVERIFY(AppFixture::waitUntil([&] { return first.isReady(); }));
            QVERIFY(account()->hasSession());
            QCoro::Task<void> second = account()->refreshMe();
            QVERIFY(AppFixture::waitUntil([&] { return second.isReady(); }));
            break;
        }
        }

        QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::Login && !app->root->session()->signingOut(); }));
        QVERIFY(shown(QStringLiteral("loginScreen")) || app->waitForItem(QStringLiteral("loginScreen")));

        // The tunnel stopped.
        QVERIFY(!EngineStandin::calls("TarvexStopTunnel").empty());
        QCOMPARE(tunnel()->state(), TunnelState::Disconnected);
        // No server of the account, in the list or on disk.
        QVERIFY(tunnel()->configs().empty());
        QCOMPARE(tunnel()->activeIndex(), -1);
        QVERIFY(!app->root->binder());
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->whenStored().isFinished(); }));
        QVERIFY(app->root->preferences().flush());
        const Paths paths = Paths::under(app->dir.path());
        QFile prefsFile(QDir(paths.applicationSupport).filePath(QString::fromLatin1(PreferenceStore::kFileName)));
        QVERIFY(prefsFile.open(QIODevice::ReadOnly));
        const QString prefs = QString::fromUtf8(prefsFile.readAll());
        for (const char* gone : {kDemoPsk, kDemoUserId, TunnelProvider::kManagedKeysKey, TunnelProvider::kActiveIndexKey,
                                 AccountProvider::kMeCacheKey, AccountProvider::kLocationSelectionKey,
                                 AccountConfigCache::kEtagKey, SpeedTestHistory::kPreferenceKey})
            QVERIFY2(!prefs.contains(QLatin1String(gone)), gone);
        const QString servers = sealedText(QDir(paths.applicationSupport).filePath(QStringLiteral("servers.bin")),
                                           paths.config, {QString::fromLatin1(TunnelProvider::kSavedConfigsKey)});
        QVERIFY2(!servers.contains(QLatin1String(kDemoPsk)), qPrintable(servers.left(200)));
        const QString config = sealedText(QDir(paths.applicationSupport).filePath(QStringLiteral("account.bin")),
                                          paths.config, {QString::fromLatin1(AccountConfigCache::kCacheKey)});
        QVERIFY(!config.contains(QLatin1String(kDemoPsk)));
        // The caches and what the account left.
        QVERIFY(!account()->me());
        QVERIFY(!account()->config());
        QVERIFY(!account()->locations());
        QVERIFY(account()->loginErrorText().isEmpty());
        QVERIFY(!split->excludedDomains().contains(QStringLiteral("bank.example")));
        QVERIFY(QGuiApplication::clipboard()->text() != QStringLiteral("secret-of-demo"));
        if (road == Road::ForgottenPin)
            QVERIFY(!app->root->lock()->hasPin());
        // The backend heard of it afterwards.
        QVERIFY(AppFixture::waitUntil([&] { return backend().hits(QStringLiteral("/v1/auth/logout"), "POST") > 0; }));

        // The next account's first window holds nothing of the first.
        bool firstWindowClean = true;
        bool sawMain = false;
        // The watch ends with this function, so no later change reaches its locals.
        QObject watching;
        QObject::connect(app->root->gate(), &AuthGate::changed, &watching, [&] {
            if (app->root->gate()->page() == AuthGate::Page::Main && !sawMain) {
                sawMain = true;
                firstWindowClean = !holdsDemoCredentials(tunnel()->configs());
            }
        });
        QCoro::Task<bool> signingIn =
            account()->login(QString::fromLatin1(kTrialEmail), QString(), QString::fromLatin1(kTrialPassword));
        QVERIFY(AppFixture::waitUntil([&] { return signingIn.isReady() && sawMain; }));
        QVERIFY(firstWindowClean);
        QVERIFY(AppFixture::waitUntil([&] {
            const auto& list = tunnel()->configs();
            return !list.empty() && list.front().psk == QLatin1String(kTrialPsk);
        }));
        QVERIFY(!holdsDemoCredentials(tunnel()->configs()));
        QCOMPARE(tunnel()->state(), TunnelState::Disconnected);
        QVERIFY(!split->excludedDomains().contains(QStringLiteral("bank.example")));
    }

    // A passphrase linked under an account whose session ends before the
    // link does is a second way into that account: neither it nor the
    // link's failure is shown to whoever is at the window now.
    void aPassphraseLinkedUnderAnEndedSessionIsNotShown()
    {
        QVERIFY(signInAsDemo(*app));
        NewCredentials* credentials = app->root->newCredentials();
        standin::Fault slow = standin::Fault::delay(500);
        slow.method = "POST";
        backend().setFault(QStringLiteral("/v1/me/auth/passphrase"), slow);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QVERIFY(credentials->linkPassphrase());
        QVERIFY(AppFixture::waitUntil([&] { return backend().hits(QStringLiteral("/v1/me/auth/passphrase"), "POST") > 0; }));
        QCoro::Task<void> signingOut = app->root->session()->signOut();
        QVERIFY(AppFixture::waitUntil([&] { return signingOut.isReady() && !credentials->linking(); }, 5000));
        QTest::qWait(100);
        QCOMPARE(app->page(), AuthGate::Page::Login);
        QVERIFY(!credentials->passphraseShown());
        QVERIFY(credentials->linkedPassphrase().isEmpty());
        QCOMPARE(notices.count(), 0);
    }

    // Escape on the disclosure is leaving it: a later sign-out shows the
    // sign-in screen, not the sign-up screen over it.
    void escapeOnTheDisclosureIsLeavingIt()
    {
        NewCredentials* credentials = app->root->newCredentials();
        QVERIFY(openScreen(*app, Navigator::PassphraseSignup, QStringLiteral("passphraseSignupScreen")));
        QVERIFY(credentials->signUp(QString()));
        QVERIFY(AppFixture::waitUntil([&] { return credentials->accountShown() && app->page() == AuthGate::Page::Main; }));
        QVERIFY(waitSettled(*app, QStringLiteral("passphraseSignupScreen")));
        QTest::keyClick(app->window(), Qt::Key_Escape);
        QVERIFY(AppFixture::waitUntil([&] { return app->root->navigator()->depth() == 0; }));
        QVERIFY(!credentials->accountShown());

        QCoro::Task<void> signingOut = app->root->session()->signOut();
        QVERIFY(AppFixture::waitUntil([&] { return signingOut.isReady(); }));
        QCOMPARE(app->page(), AuthGate::Page::Login);
        QTest::qWait(50);
        QCOMPARE(app->root->navigator()->depth(), 0);
        QVERIFY(app->waitForItem(QStringLiteral("loginScreen")));
    }
};

QTEST_MAIN(SessionEndTest)
#include "SessionEndTest.moc"
