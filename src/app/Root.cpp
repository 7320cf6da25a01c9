#include "app/Root.h"

#include "account/AccountProvider.h"
#include "account/DeviceIdService.h"
#include "appearance/LocaleProvider.h"
#include "backend/BuildSettings.h"
#include "platform/DeviceInfo.h"
#include "routing/SplitTunnelProvider.h"
#include "tunnel/TunnelProvider.h"
#include "appearance/ThemeProvider.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "platform/AppLifecycle.h"
#include "platform/AppsThemeReader.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "platform/UserVerifier.h"
#include "platform/WindowChannel.h"
#include "ui/AuthGate.h"
#include "ui/QmlTypes.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>

namespace tarvex {

Root::Root(Paths paths, QObject* parent)
    : QObject(parent),
      paths_(std::move(paths)),
      prefs_(std::make_unique<PreferenceStore>(QDir(paths_.applicationSupport).filePath(PreferenceStore::kFileName))),
      secrets_(std::make_unique<FileSecretStore>(QDir(paths_.applicationSupport).filePath(FileSecretStore::kFileName),
                                                 makePlatformCipher(paths_.config))),
      lifecycle_(std::make_unique<GuiAppLifecycle>()),
      verifier_(makePlatformUserVerifier()),
      appsTheme_(makePlatformAppsThemeReader()),
      window_(makePlatformWindowChannel()),
      // The server list carries pre-shared keys and is written from workers: a store of its own.
      serverStore_(std::make_unique<FileSecretStore>(QDir(paths_.applicationSupport).filePath("servers.bin"),
                                                     makePlatformCipher(paths_.config))),
      deviceIds_(std::make_unique<DeviceIdService>(*secrets_, std::shared_ptr<const DeviceInfo>(makeSystemDeviceInfo())))
{
    // The objects that live as long as the process; their loads run without waiting.
    tunnel_ = new TunnelProvider(*prefs_, *serverStore_, SystemClock::instance(), nullptr, {}, this);
    tunnel_->loadConfig();
    split_ = new SplitTunnelProvider(*prefs_, this);
    split_->loadRules();
    lock_ = new LockProvider(*prefs_, *secrets_, *verifier_, *lifecycle_, SystemClock::instance(), this);
    lock_->load();
    tunnel_->setSplitTunnel(split_);
    tunnel_->setLock(lock_);
    tunnel_->bindSystemEvents();

    l10n_ = new L10n(QLocale::system().uiLanguages(), this);
    L10n::setInstance(l10n_);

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
    gate_->refresh();

    publish();
    // The language follows the stored choice, else the host's languages.
    applyLanguage();
}

Root::~Root() = default;

AccountProvider* Root::account()
{
    if (!account_) {
        AccountProvider::Environment env{*prefs_, *secrets_, paths_.applicationSupport, *deviceIds_,
                                         SystemClock::instance()};
        account_ = new AccountProvider(serverFrontsList(), env, AccountProvider::Options(), this);
        account_->load();
    }
    return account_;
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
    SingletonSlot<LockProvider>::set(lock_);
    SingletonSlot<ThemeProvider>::setFactory([this] { return themeProvider(); });
    SingletonSlot<LocaleProvider>::setFactory([this] { return localeProvider(); });
}

void Root::show(QQmlApplicationEngine& engine)
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/tarvex/fonts/MaterialIcons-Regular.ttf"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvex/Main.qml")));
}

} // namespace tarvex
