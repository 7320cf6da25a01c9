// The root's wiring: the gate over the account and the lock across a
// restart, the binder made and dropped with the main window, the state
// objects made at first use and kept in step with the account, and what
// every sign-out takes along.

#include "app/Root.h"
#include "core/Worker.h"
#include "account/AccountProvider.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"
#include "fakes/FakeHostLanguages.h"
#include "l10n/L10n.h"
#include "fakes/TaskRunner.h"
#include "appearance/LocaleProvider.h"
#include "lock/LockProvider.h"
#include "platform/Clipboard.h"
#include "routing/PolicyProvider.h"
#include "routing/SplitTunnelProvider.h"
#include "speedtest/SpeedTestHistory.h"
#include "tunnel/TunnelProvider.h"
#include "fixtures/BackendFixture.h"
#include "support/SupportProvider.h"
#include "ui/AuthGate.h"
#include "ui/NewCredentials.h"
#include "ui/SingletonSlot.h"
#include "ui/SessionActions.h"
#include "ui/AppFonts.h"
#include "ui/screens/lock/PinLockViewModel.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;

namespace {

// The ways a client signs out.
enum class Road { SignOutHere, ForgottenPin };

} // namespace

Q_DECLARE_METATYPE(Road)

class RootTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BackendFixture> backend;

    std::shared_ptr<FakeHostLanguages> hostLanguages;

    std::unique_ptr<Root> makeRoot()
    {
        Root::Options options;
        options.fallbackFronts = {};
        options.account.builtInBaseUrl = backend->backend.apiBaseUrl();
        options.hostLanguages = hostLanguages;
        return std::make_unique<Root>(Paths::under(dir->path()), options);
    }

    static bool waitForPage(Root& root, AuthGate::Page page)
    {
        QDeadlineTimer deadline(15000);
        while (root.gate()->page() != page) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    static bool signInWith(Root& root, const QString& password)
    {
        const auto signedIn = run(root.account()->login(QString::fromLatin1(BackendFixture::kDemoEmail), QString(),
                                                        password));
        return signedIn.ok() && *signedIn.value;
    }
    static bool signIn(Root& root) { return signInWith(root, QString::fromLatin1(BackendFixture::kDemoPassword)); }

private Q_SLOTS:
    void initTestCase()
    {
        TarvexFFI::init();
        EngineStandin::reset();
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        backend = std::make_unique<BackendFixture>();
        QVERIFY(backend->ready());
        hostLanguages = std::make_shared<FakeHostLanguages>();
    }
    void cleanup()
    {
        backend.reset();
        dir.reset();
    }

    void pinLockedAtEveryStartWithoutShowingTheMainWindow()
    {
        {
            auto root = makeRoot();
            QVERIFY(waitForPage(*root, AuthGate::Page::Login));
            QVERIFY(signIn(*root));
            QVERIFY(waitForPage(*root, AuthGate::Page::Main));
            QVERIFY(root->binder());
            QVERIFY(test::run(root->lock()->setPin(QStringLiteral("4821"))).value.value_or(false));
            QCOMPARE(root->gate()->page(), AuthGate::Page::Main);
        }

        auto root = makeRoot();
        QList<AuthGate::Page> seen{root->gate()->page()};
        connect(root->gate(), &AuthGate::changed, this, [&] {
            if (seen.last() != root->gate()->page())
                seen.append(root->gate()->page());
        });
        QVERIFY(waitForPage(*root, AuthGate::Page::PinLock));
        QTest::qWait(200);
        QVERIFY2(!seen.contains(AuthGate::Page::Main), "the main window must not show before the unlock");
        QVERIFY(!root->binder());

        QVERIFY(root->lock()->tryUnlockWithPin(QStringLiteral("4821")));
        QVERIFY(waitForPage(*root, AuthGate::Page::Main));
        QVERIFY(root->binder());
        root->lock()->lockNow();
        QCOMPARE(root->gate()->page(), AuthGate::Page::PinLock);
        QVERIFY2(!root->binder(), "the binder goes with the main window");
    }

    // Account A's bypass domains leave the split-tunnel rules at A's
    // sign-out even in a run where the routing policy was never made, so
    // the next user neither connects with them nor gets them saved. A policy
    // made while A is still signed in finds A's domains in the split-tunnel
    // rules that the earlier run left: they are not this device's rules, so
    // they are neither shown after the sign-out nor merged into B's account.
    void signOutTakesTheAccountsDomainsAlong_data()
    {
        QTest::addColumn<bool>("policyBeforeSignOut");
        QTest::newRow("policy made after the sign-out") << false;
        QTest::newRow("policy made while signed in") << true;
    }
    void signOutTakesTheAccountsDomainsAlong()
    {
        QFETCH(bool, policyBeforeSignOut);
        const QString aDomain = QStringLiteral("bank.example");  // the demo account's own rule
        {
            auto root = makeRoot();
            QVERIFY(waitForPage(*root, AuthGate::Page::Login));
            QVERIFY(signIn(*root));
            PolicyProvider* policy = root->policy();
            QTRY_VERIFY(policy->bypassDomains().contains(aDomain));
            QTRY_VERIFY(SingletonSlot<SplitTunnelProvider>::get()->excludedDomains().contains(aDomain));
        }

        // The next run: A signs out before anything asks for the policy.
        auto root = makeRoot();
        QVERIFY(waitForPage(*root, AuthGate::Page::Main));
        if (policyBeforeSignOut) {
            PolicyProvider* early = root->policy();
            QTRY_VERIFY(early->rulesState() == PolicyProvider::RulesState::Ready
                        && early->bypassDomains().contains(aDomain));
        }
        root->account()->logout();
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        QVERIFY(!SingletonSlot<SplitTunnelProvider>::get()->excludedDomains().contains(aDomain));
        if (policyBeforeSignOut) {
            QTRY_VERIFY(root->policy()->rulesState() == PolicyProvider::RulesState::Ready);
            QVERIFY(!root->policy()->bypassDomains().contains(aDomain));
        }

        const auto signedIn = run(root->account()->login(QStringLiteral("trial@tarvex.test"), QString(),
                                                         QStringLiteral("tarvex-trial-2026")));
        QVERIFY(signedIn.ok() && *signedIn.value);
        QVERIFY(waitForPage(*root, AuthGate::Page::Main));
        QTRY_VERIFY_WITH_TIMEOUT(root->tunnel()->configCount() > 0, 10000);
        EngineStandin::calls(nullptr, true);
        QVERIFY(run(root->tunnel()->connect()).ok());
        Json starts = EngineStandin::calls("TarvexStartDesktopVPN");
        for (const Json& c : EngineStandin::calls("TarvexStartTunnel"))
            starts.push_back(c);
        QCOMPARE(starts.size(), std::size_t(1));
        const Json& sent = starts[0]["args"][0];
        QVERIFY(sent["split_tunnel_domains"].is_array());
        for (const Json& d : sent["split_tunnel_domains"])
            QVERIFY(d.get<std::string>() != aDomain.toStdString());
        QVERIFY(run(root->tunnel()->disconnect()).ok());

        // The policy made now finds nothing of A's to take into B's account.
        PolicyProvider* policy = root->policy();
        QTest::qWait(300);
        QVERIFY(!policy->bypassDomains().contains(aDomain));
        const standin::Account* trial = backend->backend.state().accountByEmail(QStringLiteral("trial@tarvex.test"));
        QVERIFY(trial);
        QVERIFY(!QString::fromStdString(trial->policy.dump()).contains(aDomain));
    }

    // Account A's speed-test results (with its servers' host names) leave
    // with A: at its sign-out, and at the start of a run that finds nobody
    // signed in while results are still stored.
    void signOutTakesTheSpeedTestHistoryAlong()
    {
        SpeedTestResult result;
        result.timestamp = QDateTime::currentDateTime();
        result.serverLabel = QStringLiteral("fra1.nodes.tarvex.test");
        result.serverAddress = QStringLiteral("fra1.nodes.tarvex.test:443");
        result.sample.downloadMbps = 48.5;
        {
            auto root = makeRoot();
            QVERIFY(waitForPage(*root, AuthGate::Page::Login));
            QVERIFY(signIn(*root));
            QVERIFY(waitForPage(*root, AuthGate::Page::Main));
            SpeedTestHistory history(root->preferences());
            history.add(result);
            QCOMPARE(history.load().size(), 1);
            root->account()->logout();
            QVERIFY(waitForPage(*root, AuthGate::Page::Login));
            QVERIFY(history.load().isEmpty());
            // Left behind all the same (written by an older version, say).
            history.add(result);
            QCOMPARE(history.load().size(), 1);
        }
        auto root = makeRoot();
        QVERIFY(SpeedTestHistory(root->preferences()).load().isEmpty());
    }

    // A passphrase or the credentials copied under the account leave the
    // clipboard at its sign-out, whichever road it takes (the account tab
    // and the devices and sessions screens share one, the forgotten PIN has
    // its own); a plain text, and whatever the user copied since, stay. A
    // disclosure of a new passphrase open then closes with the account.
    void signOutTakesACopiedSecretAlong_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<bool>("userCopiesAfter");
        QTest::addColumn<QString>("left");
        QTest::newRow("secret, account tab") << Road::SignOutHere << true << false << "";
        QTest::newRow("secret, forgotten PIN") << Road::ForgottenPin << true << false << "";
        QTest::newRow("plain, account tab") << Road::SignOutHere << false << false << "K7M3-X9YA";
        QTest::newRow("secret, then the user's own copy") << Road::SignOutHere << true << true << "the user's own";
    }
    void signOutTakesACopiedSecretAlong()
    {
        QFETCH(Road, road);
        QFETCH(bool, secret);
        QFETCH(bool, userCopiesAfter);
        QFETCH(QString, left);
        auto root = makeRoot();
        QCOMPARE(Clipboard::instance(), root->clipboard());
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        QVERIFY(signIn(*root));
        QVERIFY(waitForPage(*root, AuthGate::Page::Main));
        NewCredentials* credentials = root->newCredentials();
        QVERIFY(credentials->linkPassphrase());
        QTRY_VERIFY_WITH_TIMEOUT(credentials->passphraseShown(), 10000);
        if (secret)
            root->clipboard()->copySecret(QStringLiteral("K7M3-X9YA"));
        else
            root->clipboard()->copy(QStringLiteral("K7M3-X9YA"));
        if (userCopiesAfter)
            QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));

        std::unique_ptr<PinLockViewModel> lockScreen;
        switch (road) {
        case Road::SignOutHere:
            QVERIFY(run(root->session()->signOut()).ok());
            break;
        case Road::ForgottenPin:
            lockScreen = std::make_unique<PinLockViewModel>(root->lock(), root->session(), 10ms);
            lockScreen->forgotPin();
            break;
        }
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        QCOMPARE(QGuiApplication::clipboard()->text(), left);
        QVERIFY(!credentials->passphraseShown());
        QVERIFY(credentials->linkedPassphrase().isEmpty());

        // A secret copied while signed out (a new account's credentials
        // after a sign-out) is not taken by the next notification.
        root->clipboard()->copySecret(QStringLiteral("amber birch"));
        QVERIFY(!signInWith(*root, QStringLiteral("wrong password")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("amber birch"));
    }

    // A forgotten PIN while the engine's stop hangs: the reset waits for the
    // stop no longer than a sign-out does, so the sign-in screen shows in
    // under seven seconds with the PIN gone. The lock screen shows the reset
    // meanwhile; a second confirm, on it or on the lock screen shown anew,
    // joins the reset under way.
    void forgottenPinWithAHangingStopReachesTheSignInScreen()
    {
        auto root = makeRoot();
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        QVERIFY(signIn(*root));
        QVERIFY(waitForPage(*root, AuthGate::Page::Main));
        QTRY_VERIFY_WITH_TIMEOUT(root->tunnel()->configCount() > 0, 10000);
        QVERIFY(run(root->tunnel()->connect()).ok());
        QCOMPARE(root->tunnel()->state(), TunnelState::Connected);
        QVERIFY(test::run(root->lock()->setPin(QStringLiteral("4821"))).value.value_or(false));
        root->lock()->lockNow();
        QVERIFY(waitForPage(*root, AuthGate::Page::PinLock));
        EngineStandin::calls(nullptr, true);
        EngineStandin::script("TarvexStopTunnel", {{"hang", true}});

        auto screen = std::make_unique<PinLockViewModel>(root->lock(), root->session(), 10ms);
        QVERIFY(!screen->resetting());
        QElapsedTimer clock;
        clock.start();
        screen->forgotPin();
        QVERIFY(screen->resetting());
        QTest::qWait(100);
        screen->forgotPin();
        PinLockViewModel shownAgain(root->lock(), root->session(), 10ms);
        QVERIFY(shownAgain.resetting());
        shownAgain.forgotPin();

        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        const qint64 took = clock.elapsed();
        QVERIFY2(took < 7000, qPrintable(QString::number(took)));
        QVERIFY2(took >= 6000, "the stop is waited for up to its limit");
        QVERIFY(!root->account()->hasSession());
        QVERIFY(!root->lock()->hasPin());
        QVERIFY(!root->session()->signingOut());
        QVERIFY(!shownAgain.resetting());
        QCOMPARE(EngineStandin::calls("TarvexStopTunnel").size(), std::size_t(1));

        EngineStandin::release("TarvexStopTunnel");
        QTRY_COMPARE(root->tunnel()->state(), TunnelState::Disconnected);
    }

    void lazyObjectsFollowTheAccount()
    {
        auto root = makeRoot();
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        SupportProvider* support = SingletonSlot<SupportProvider>::get();
        QVERIFY(support);
        QCOMPARE(SingletonSlot<SupportProvider>::get(), support);
        QVERIFY(!support->polling());

        // Signing in reaches the support object through the account's notification.
        QVERIFY(signIn(*root));
        QTRY_VERIFY(support->polling());
        QTRY_VERIFY(support->unreadCount() > 0);
        root->account()->logout();
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        QTRY_VERIFY(!support->polling());
        QCOMPARE(support->unreadCount(), 0);
    }

    // The connect screen's banners read these two; they start with the main
    // window, whether or not a view has asked for them yet.
    void announcementsAndUpdatesStartWithTheMainWindow()
    {
        auto root = makeRoot();
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        const auto hits = [&](const char* route) { return backend->backend.hits(QString::fromLatin1(route)); };
        QCOMPARE(hits("/v1/public/updates/:platform"), 0);
        QVERIFY(signIn(*root));
        QVERIFY(waitForPage(*root, AuthGate::Page::Main));
        QTRY_VERIFY(hits("/v1/me/announcements") > 0);
        QTRY_VERIFY(hits("/v1/public/updates/:platform") > 0);
    }

    // The first read of the announcements is in the interface language,
    // not English first and the language after.
    void theFirstAnnouncementsReadIsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* code : {"fa", "ru", "zh", "kk", "en"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void theFirstAnnouncementsReadIsInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        auto root = makeRoot();
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        QVERIFY(SingletonSlot<LocaleProvider>::get()->setLocaleCode(language));
        QVERIFY(signIn(*root));
        QVERIFY(waitForPage(*root, AuthGate::Page::Main));
        const QString route = QStringLiteral("/v1/me/announcements");
        QTRY_VERIFY(backend->backend.hits(route) > 0);
        QTest::qWait(100);
        const auto reads = backend->backend.requestsTo(route);
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().queryValue(QStringLiteral("lang")), language);
    }

    // While no language is chosen, a change of the host's languages chooses
    // again at once, the layout's direction with it; a chosen language
    // stays whatever the host says, and clearing it returns to the host's.
    void theHostsLanguagesDecideWhileNoneIsChosen()
    {
        hostLanguages->set({QStringLiteral("de-DE")});
        auto root = makeRoot();
        QVERIFY(waitForPage(*root, AuthGate::Page::Login));
        L10n* l10n = root->l10n();
        QCOMPARE(l10n->language(), QStringLiteral("en"));
        QSignalSpy changed(l10n, &L10n::changed);
        hostLanguages->set({QStringLiteral("de-DE"), QStringLiteral("fa-IR")});
        QCOMPARE(l10n->language(), QStringLiteral("fa"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(changed.size(), 1);
        hostLanguages->set({QStringLiteral("ru-KZ")});
        QCOMPARE(l10n->language(), QStringLiteral("ru"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);

        LocaleProvider* locale = SingletonSlot<LocaleProvider>::get();
        QVERIFY(locale->setLocaleCode(QStringLiteral("zh")));
        QCOMPARE(l10n->language(), QStringLiteral("zh"));
        hostLanguages->set({QStringLiteral("kk-KZ")});
        QCOMPARE(l10n->language(), QStringLiteral("zh"));
        locale->setLocale(std::nullopt);
        QCOMPARE(l10n->language(), QStringLiteral("kk"));
    }

    // The start registers the typefaces on a worker while it prepares: they
    // are registered there (the family names come from the faces read) and
    // the application's font then asks for Inter with its fallbacks.
    void typefacesRegisteredOnAWorkerServeTheWindow()
    {
        QFuture<AppFonts> registering = runOnWorker(&registerAppFonts);
        QTRY_VERIFY(registering.isFinished());
        const AppFonts fonts = applyAppFonts(registering.result());
        QCOMPARE(fonts.family, QStringLiteral("Inter"));
        QVERIFY(fonts.fallbacks.contains(QStringLiteral("Noto Sans Arabic")));
        QCOMPARE(QGuiApplication::font().families().value(0), QStringLiteral("Inter"));
        // The font database keeps substitutes in lower case.
        QCOMPARE(QFont::substitutes(QStringLiteral("Inter")).value(0), fonts.fallbacks.value(0).toLower());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Material Icons")));
    }
};

QTEST_MAIN(RootTest)
#include "RootTest.moc"
