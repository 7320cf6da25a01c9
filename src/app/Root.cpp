#include "app/Root.h"

#include "account/AccountConfigBinder.h"
#include "account/AccountProvider.h"
#include "account/ClientErrorReporter.h"
#include "backend/UserAgent.h"
#include "account/DeviceIdService.h"
#include "appearance/LocaleProvider.h"
#include "backend/BuildSettings.h"
#include "platform/DeviceInfo.h"
#include "platform/HostLanguages.h"
#include "routing/PolicyProvider.h"
#include "routing/SplitTunnelProvider.h"
#include "speedtest/SpeedTestHistory.h"
#include "support/AnnouncementProvider.h"
#include "support/SupportProvider.h"
#include "support/UpdateProvider.h"
#include "tunnel/TunnelProvider.h"
#include "appearance/ThemeProvider.h"
#include "core/Clock.h"
#include "core/TimeLimit.h"
#include "engine/TarvexFFI.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "platform/AppLifecycle.h"
#include "platform/AppsThemeReader.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "platform/UserVerifier.h"
#include "platform/UrlOpener.h"
#include "platform/WindowChannel.h"
#include "ui/AppFonts.h"
#include "ui/AuthGate.h"
#include "ui/NewCredentials.h"
#include "ui/Navigator.h"
#include "ui/SessionActions.h"
#include "ui/SingletonSlot.h"
#include "platform/Paths.h"
#include "ui/WebLinks.h"
#include "ui/widgets/SecretFieldCopy.h"
#include "ui/widgets/TextFieldAccessible.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <memory>
#include <utility>

namespace tarvex {

namespace {
Q_LOGGING_CATEGORY(lcApp, "tarvex.app")
}

Root::Options::Options() : fallbackFronts(serverFrontsList()) {}

Root::Root(Paths paths, QObject* parent) : Root(std::move(paths), Options(), parent) {}

Root::Root(Paths paths, Options options, QObject* parent)
    : QObject(parent),
      paths_(std::move(paths)),
      options_(std::move(options)),
      prefs_(std::make_unique<PreferenceStore>(QDir(paths_.applicationSupport).filePath(PreferenceStore::kFileName))),
      // Sealed and written on a writer thread: the UI thread never waits on the disk.
      secrets_(std::make_unique<FileSecretStore>(QDir(paths_.applicationSupport).filePath(FileSecretStore::kFileName),
                                                 makePlatformCipher(paths_.config), FileSecretStore::Writes::Background)),
      lifecycle_(std::make_unique<GuiAppLifecycle>()),
      verifier_(makePlatformUserVerifier()),
      appsTheme_(makePlatformAppsThemeReader()),
      window_(makePlatformWindowChannel()),
      hostLanguages_(options_.hostLanguages ? options_.hostLanguages
                                            : std::shared_ptr<HostLanguages>(makePlatformHostLanguages())),
      // The server list carries pre-shared keys and is written from workers: a store of its own.
      // It holds megabytes that the list already holds: it keeps nothing in memory.
      serverStore_(std::make_unique<FileSecretStore>(QDir(paths_.applicationSupport).filePath("servers.bin"),
                                                     makePlatformCipher(paths_.config),
                                                     FileSecretStore::Writes::Uncached)),
      // The active server's copy, a few hundred bytes the connect screen's first frame shows.
      activeServerStore_(std::make_unique<FileSecretStore>(QDir(paths_.applicationSupport).filePath("active_server.bin"),
                                                           makePlatformCipher(paths_.config),
                                                           FileSecretStore::Writes::Uncached)),
      // The account's configuration, as large as the server list and written from workers too.
      configStore_(std::make_unique<FileSecretStore>(QDir(paths_.applicationSupport).filePath("account.bin"),
                                                     makePlatformCipher(paths_.config),
                                                     FileSecretStore::Writes::Uncached)),
      deviceIds_(std::make_unique<DeviceIdService>(*secrets_, std::shared_ptr<const DeviceInfo>(makeSystemDeviceInfo()))),
      urlOpener_(options_.urlOpener ? options_.urlOpener : std::shared_ptr<UrlOpener>(makeSystemUrlOpener()))
{
    // The objects that live as long as the process; their loads run without waiting.
    tunnel_ = new TunnelProvider(*prefs_, *serverStore_, SystemClock::instance(), nullptr, {}, this);
    tunnel_->setActiveServerStore(activeServerStore_.get());
    // The first page's frame lets the loads go on that it does not show.
    firstPage_.start();
    detach(tunnel_->loadConfig(firstPage_.future()), lcApp, "the tunnel's load of its servers and settings");
    split_ = new SplitTunnelProvider(*prefs_, this);
    split_->loadRules();
    lock_ = new LockProvider(*prefs_, *secrets_, *verifier_, *lifecycle_, SystemClock::instance(), this);
    lock_->load();
    tunnel_->setSplitTunnel(split_);
    tunnel_->setLock(lock_);
    tunnel_->bindSystemEvents();

    l10n_ = new L10n(hostLanguages_->languages(), this);
    L10n::setInstance(l10n_);
    // While no language is chosen, the host's decide, also when they change.
    connect(hostLanguages_.get(), &HostLanguages::changed, this, [this] {
        l10n_->setHostLanguages(hostLanguages_->languages());
        applyLanguage();
    });

    gate_ = new AuthGate(
        [this] {
            GateInputs in;
            AccountProvider* account = this->account();
            in.accountLoaded = account->loaded();
            in.hasSession = account->hasSession();
            in.lockLoaded = lock_->loaded();
            in.hasPin = lock_->hasPin();
            in.locked = lock_->locked();
            return in;
        },
        this);
    AuthGate::setInstance(gate_);
    connect(lock_, &LockProvider::changed, gate_, &AuthGate::refresh);
    connect(account(), &AccountProvider::changed, gate_, &AuthGate::refresh);
    clipboard_ = new Clipboard(options_.clipboardSecretLifetime, this);
    Clipboard::setInstance(clipboard_);
    newCredentials_ = new NewCredentials(account(), clipboard_, this);
    NewCredentials::setInstance(newCredentials_);
    // The screens over the gate's page, and what a new page of the gate closes.
    navigator_ = new Navigator(gate_, newCredentials_, this);
    Navigator::setInstance(navigator_);
    // The sign-out, the forgotten-PIN reset and the location choice outlive
    // the screens that start them.
    session_ = new SessionActions(account(), tunnel_, lock_, this);
    SingletonSlot<SessionActions>::set(session_);
    // Every road that ends a session enters the one sequence, the account's
    // own roads included; what reacts to it is listed in onSessionEnding
    // and dropAccountLeftovers, and nowhere else.
    account()->setSessionEnder([this](SessionEndReason reason) {
        detach(session_->endSession(reason), lcApp, "the end of the session");
    });
    connect(session_, &SessionActions::sessionEnding, this, &Root::onSessionEnding);
    connect(session_, &SessionActions::accountLeft, this, &Root::dropAccountLeftovers);
    // An earlier run that ended signed out may have left them too.
    if (!account()->hasSession())
        dropAccountLeftovers(SessionEndReason::User);
    connect(gate_, &AuthGate::rebuiltWithSession, this, &Root::installErrorReporter);
    connect(gate_, &AuthGate::changed, this, &Root::onGateChanged);
    gate_->refresh();
    // A root that shows no window (show() not called by then) has no page to wait for.
    QTimer::singleShot(0, this, [this] {
        if (!showing_)
            firstPageShown();
    });

    webLinks_ = new WebLinks(account(), *urlOpener_, options_.account.builtInBaseUrl, this);
    WebLinks::setInstance(webLinks_);

    publish();
    // The language follows the stored choice, else the host's languages.
    applyLanguage();
}

Root::~Root()
{
    // The binder holds the account and the tunnel: it goes first.
    delete binder_;
    binder_ = nullptr;
    if (WebLinks::instance() == webLinks_)
        WebLinks::setInstance(nullptr);
    if (NewCredentials::instance() == newCredentials_)
        NewCredentials::setInstance(nullptr);
    if (SessionActions::instance() == session_)
        SingletonSlot<SessionActions>::set(nullptr);
    // The state objects hold the stores, which write their last state when
    // they go: the objects go before them, in the order QObject would take.
    while (!children().isEmpty())
        delete children().constFirst();
}

AccountProvider* Root::account()
{
    if (!account_) {
        AccountProvider::Environment env{*prefs_, *secrets_, *configStore_, paths_.applicationSupport, *deviceIds_,
                                         SystemClock::instance(), firstPage_.future()};
        account_ = new AccountProvider(options_.fallbackFronts, env, options_.account, this);
        account_->load();
    }
    return account_;
}

template<typename P>
void Root::followAccount(P* provider)
{
    AccountProvider* account = this->account();
    provider->attachAccount(account);
    // While a session ends its polls rest (onSessionEnding); the account's
    // notification that the session is gone attaches it signed out.
    connect(account, &AccountProvider::changed, provider, [this, provider, account] {
        if (!session_ || !session_->signingOut())
            provider->attachAccount(account);
    });
}

PolicyProvider* Root::policy()
{
    if (!policy_) {
        policy_ = new PolicyProvider(*prefs_, std::chrono::seconds(10), this);
        policy_->attachSplitTunnel(split_);
        detach(policy_->loadPersonal(), lcApp, "the routing policy's load of its rules");
        policy_->startPolling();
        policy_->followAccount(account());
    }
    return policy_;
}

SupportProvider* Root::support()
{
    if (!support_) {
        support_ = new SupportProvider(*lifecycle_, engineLogPath(paths_), this);
        followAccount(support_);
    }
    return support_;
}

AnnouncementProvider* Root::announcements()
{
    if (!announcements_) {
        announcements_ = new AnnouncementProvider(*lifecycle_, this);
        // The first read, at once when signed in, is already in the interface language.
        announcements_->setLanguage(l10n_->language());
        followAccount(announcements_);
    }
    return announcements_;
}

UpdateProvider* Root::updates()
{
    if (!updates_) {
        updates_ = new UpdateProvider(*prefs_, *lifecycle_, SystemClock::instance(), UserAgent::version(), this);
        followAccount(updates_);
    }
    return updates_;
}

// Step 1 of the end of a session: the account's own work stops before
// anything of it is taken away, so none of it puts the account back. The
// location and speed-test sequences check the user's wish before they start
// the tunnel again, and the speed-test screen stops its run on the same signal.
void Root::onSessionEnding()
{
    // The binder would merge the account's servers back into the list it
    // is about to lose; it is made again with the next main window.
    delete binder_;
    binder_ = nullptr;
    if (account_)
        account_->stopConfigStream();
    if (support_)
        support_->attachAccount(nullptr);
    if (announcements_)
        announcements_->attachAccount(nullptr);
}

// Step 4: what the account left on this device goes, whether or not the
// screens that use it were made in this run: the bypass domains it brought
// into the split-tunnel rules, the speed-test results measured under it, a
// passphrase or credentials copied under it (what the user copied since
// stays), and an open disclosure of a passphrase linked to it. A new
// account's credentials not yet seen stay owed to whoever made them, unless
// the lock was reset (NewCredentials::sessionEnded).
void Root::dropAccountLeftovers(SessionEndReason reason)
{
    split_->dropAccountDomains();
    SpeedTestHistory::forgetAccountResults(*prefs_);
    if (clipboard_)
        clipboard_->clearSecret();
    if (newCredentials_)
        newCredentials_->sessionEnded(reason);
}

void Root::installErrorReporter()
{
    // The reporter reads the account's server and session when a report
    // starts, so one serves every session; the gate rebuilds on each of the
    // account's notifications, and a new HTTP client each time would be waste.
    if (reporter_)
        return;
    reporter_ = ClientErrorReporter::forAccount(*account(), options_.errorReportLimit);
    tunnel_->setOnConnectError(reporter_->callback());
}

void Root::onGateChanged()
{
    // The binder is made and dropped with the main window; while the lock
    // covers the window it rests, so nothing puts servers back into a list
    // that the forgotten-PIN road has just emptied.
    if (gate_->page() == AuthGate::Page::Main && !(session_ && session_->signingOut())) {
        if (!binder_) {
            binder_ = new AccountConfigBinder(*account(), *tunnel_, *lifecycle_, this);
            // Converting and merging thousands of servers on this thread
            // would hold up the page the window is building.
            if (!firstPageShown_)
                binder_->holdStart();
        }
        // The connect screen's banners read these; they start with the main
        // window (the first update check, the announcements of the account).
        announcements();
        updates();
    } else if (binder_ && gate_->page() != AuthGate::Page::Main) {
        delete binder_;
        binder_ = nullptr;
    }
}

ThemeProvider* Root::themeProvider()
{
    if (!theme_)
        theme_ = new ThemeProvider(*prefs_, *appsTheme_, *window_, std::chrono::seconds(4), this);
    return theme_;
}

LocaleProvider* Root::localeProvider()
{
    if (!locale_) {
        locale_ = new LocaleProvider(*prefs_, this);
        locale_->load();
        connect(locale_, &LocaleProvider::changed, this, &Root::applyLanguage);
    }
    return locale_;
}

void Root::applyLanguage()
{
    l10n_->setChosenLanguage(localeProvider()->locale());
    QGuiApplication::setLayoutDirection(l10n_->rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void Root::publish()
{
    SingletonSlot<TunnelProvider>::set(tunnel_);
    SingletonSlot<SplitTunnelProvider>::set(split_);
    SingletonSlot<AccountProvider>::setFactory([this] { return account(); });
    SingletonSlot<PolicyProvider>::setFactory([this] { return policy(); });
    SingletonSlot<SupportProvider>::setFactory([this] { return support(); });
    SingletonSlot<AnnouncementProvider>::setFactory([this] { return announcements(); });
    SingletonSlot<UpdateProvider>::setFactory([this] { return updates(); });
    SingletonSlot<ThemeProvider>::setFactory([this] { return themeProvider(); });
    SingletonSlot<LocaleProvider>::setFactory([this] { return localeProvider(); });
    SingletonSlot<LockProvider>::set(lock_);
    // The QR scanner stops its camera while the window is in the background.
    SingletonSlot<AppLifecycle>::set(lifecycle_.get());
    // Screens that keep small things of their own (speed-test history, the wizard).
    SingletonSlot<PreferenceStore>::set(prefs_.get());
    SingletonSlot<Paths>::set(&paths_);
}

QCoro::Task<void> Root::firstPageReady(std::chrono::milliseconds limit)
{
    // The window is coming: its first page, not the end of this turn of the
    // event loop, lets the account's servers be merged.
    showing_ = true;
    if (gate_->page() != AuthGate::Page::Main)
        co_return;
    QCoro::Task<bool> reading = awaitWithin(tunnel_->activeEntryRead(), limit);
    if (!co_await reading)
        qCInfo(lcApp) << "the stored active server was not read within" << limit.count() << "ms; the window shows without it";
}

void Root::show(QQmlApplicationEngine& engine, std::optional<AppFonts> fonts)
{
    applyAppFonts(fonts ? std::move(*fonts) : registerAppFonts());
    // Before any field exists: an item keeps the accessible interface it first gets.
    installTextFieldAccessibility();
    installSecretFieldCopy();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    showing_ = true;
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvex/Main.qml")));
    // A folder made to try the client out carries the stand-in engine, which
    // tunnels nothing: the window says so.
    if (TarvexFFI::isStandin()) {
        for (QObject* object : engine.rootObjects()) {
            if (auto* window = qobject_cast<QWindow*>(object))
                window->setTitle(window->title() + QStringLiteral(" — stand-in engine"));
        }
    }
    watchFirstPage(engine);
}

void Root::watchFirstPage(QQmlApplicationEngine& engine)
{
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    auto* page = window ? window->findChild<QQuickItem*>(QStringLiteral("gatePage")) : nullptr;
    if (!page) {
        firstPageShown();
        return;
    }
    firstPageWatch_ = new QObject(this);
    const auto shown = [page = QPointer<QQuickItem>(page)] {
        return page && page->isVisible() && page->property("item").value<QObject*>();
    };
    // The first frame that holds the page: noted as the render thread takes
    // the scene (this thread waits meanwhile), told once that frame is shown.
    auto inFrame = std::make_shared<std::atomic<int>>(0); // 0 not yet, 1 in the frame, 2 shown
    connect(window, &QQuickWindow::beforeSynchronizing, firstPageWatch_, [inFrame, shown] {
        if (inFrame->load() == 0 && shown())
            inFrame->store(1);
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, firstPageWatch_, [this, inFrame] {
        int held = 1;
        if (inFrame->compare_exchange_strong(held, 2))
            QMetaObject::invokeMethod(this, &Root::firstPageShown, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    // A window that is not on screen (started hidden or minimised) draws no
    // frame: its page counts as shown.
    const auto offScreen = [window] {
        return window->visibility() == QWindow::Hidden || window->visibility() == QWindow::Minimized;
    };
    connect(window, &QWindow::visibilityChanged, firstPageWatch_, [this, offScreen] {
        if (offScreen())
            firstPageShown();
    });
    if (offScreen())
        firstPageShown();
}

void Root::firstPageShown()
{
    if (firstPageShown_)
        return;
    firstPageShown_ = true;
    firstPage_.finish();
    if (firstPageWatch_) {
        firstPageWatch_->deleteLater();
        firstPageWatch_ = nullptr;
    }
    if (binder_)
        binder_->start();
}

} // namespace tarvex

#include "moc_Root.cpp"
