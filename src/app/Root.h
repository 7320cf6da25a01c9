#pragma once
// The root: creates the state objects that live for the whole process,
// wires them together and publishes them to the view tree.

#include "account/AccountProvider.h"
#include "platform/Clipboard.h"
#include "platform/Paths.h"
#include "ui/AppFonts.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <memory>
#include <optional>

class QQmlApplicationEngine;

namespace tarvex {

class AccountConfigBinder;
class AccountProvider;
class AnnouncementProvider;
class ClientErrorReporter;
class PolicyProvider;
class SupportProvider;
class UpdateProvider;
class UrlOpener;
class WebLinks;
class AppLifecycle;
class DeviceIdService;
class SplitTunnelProvider;
class TunnelProvider;
class AppsThemeReader;
class AuthGate;
class L10n;
class LocaleProvider;
class LockProvider;
class NewCredentials;
class Navigator;
class SessionActions;
class HostLanguages;
class PreferenceStore;
class SecretStore;
class ThemeProvider;
class UserVerifier;
class WindowChannel;

class Root final : public QObject {
    Q_OBJECT
public:
    // What the build fixes; a test points them at its own backend.
    struct Options {
        QStringList fallbackFronts;
        AccountProvider::Options account;
        // Opens web pages; the desktop's default browser when not set.
        std::shared_ptr<UrlOpener> urlOpener;
        // The host's preferred languages; the system's when not set.
        std::shared_ptr<HostLanguages> hostLanguages;
        // How long a copied secret stays on the clipboard.
        std::chrono::milliseconds clipboardSecretLifetime = Clipboard::kSecretLifetime;
        // How long a client error report is given (ClientErrorReporter::kLimit).
        std::chrono::milliseconds errorReportLimit{5'000};
        Options();
    };

    explicit Root(Paths paths, QObject* parent = nullptr);
    Root(Paths paths, Options options, QObject* parent = nullptr);
    ~Root() override;
    Q_DISABLE_COPY_MOVE(Root)

    AuthGate* gate() const { return gate_; }
    PreferenceStore& preferences() { return *prefs_; }
    SecretStore& secrets() { return *secrets_; }
    LockProvider* lock() const { return lock_; }
    TunnelProvider* tunnel() const { return tunnel_; }
    AccountProvider* account();
    PolicyProvider* policy();
    SupportProvider* support();
    AnnouncementProvider* announcements();
    UpdateProvider* updates();
    // Lives while the gate shows the main window.
    AccountConfigBinder* binder() const { return binder_; }
    L10n* l10n() const { return l10n_; }
    WebLinks* webLinks() const { return webLinks_; }
    Clipboard* clipboard() const { return clipboard_; }
    NewCredentials* newCredentials() const { return newCredentials_; }
    SessionActions* session() const { return session_; }
    Navigator* navigator() const { return navigator_; }

    // Loads Main.qml into `engine` with the typefaces registered: `fonts`
    // when the start registered them meanwhile (registerAppFonts), else here.
    void show(QQmlApplicationEngine& engine, std::optional<AppFonts> fonts = std::nullopt);
    // Resolves when the first page has what its first frame shows: for a
    // returning user's connect screen, the stored active server (looked for
    // at most `limit`; a store slower than that leaves the card to a later
    // frame); at once for any other page.
    QCoro::Task<void> firstPageReady(std::chrono::milliseconds limit = std::chrono::seconds(1));

private:
    void publish();
    ThemeProvider* themeProvider();
    LocaleProvider* localeProvider();
    void applyLanguage();
    void onGateChanged();
    // The window's first page is up (or no window is coming): the account's
    // servers may be merged from now on.
    void firstPageShown();
    void watchFirstPage(QQmlApplicationEngine& engine);
    void installErrorReporter();
    // The end of a session (SessionActions): the account's work stops, then
    // what it left on this device goes.
    void onSessionEnding();
    void dropAccountLeftovers(SessionEndReason reason);
    // Attaches the account to `provider` now and again whenever the account notifies.
    template<typename P>
    void followAccount(P* provider);

    Paths paths_;
    Options options_;
    // Platform layers first: the state objects below hold references to them.
    std::unique_ptr<PreferenceStore> prefs_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<UserVerifier> verifier_;
    std::unique_ptr<AppsThemeReader> appsTheme_;
    std::unique_ptr<WindowChannel> window_;
    std::shared_ptr<HostLanguages> hostLanguages_;
    std::unique_ptr<SecretStore> serverStore_;
    std::unique_ptr<SecretStore> activeServerStore_;
    std::unique_ptr<SecretStore> configStore_;
    std::unique_ptr<DeviceIdService> deviceIds_;
    std::shared_ptr<UrlOpener> urlOpener_;

    TunnelProvider* tunnel_ = nullptr;
    SplitTunnelProvider* split_ = nullptr;
    LockProvider* lock_ = nullptr;
    AccountProvider* account_ = nullptr; // made at first use
    ThemeProvider* theme_ = nullptr;   // made at first use
    LocaleProvider* locale_ = nullptr; // made at first use
    PolicyProvider* policy_ = nullptr;               // made at first use
    SupportProvider* support_ = nullptr;             // made at first use
    AnnouncementProvider* announcements_ = nullptr;  // made at first use
    UpdateProvider* updates_ = nullptr;              // made at first use
    AccountConfigBinder* binder_ = nullptr;
    std::shared_ptr<ClientErrorReporter> reporter_;
    L10n* l10n_ = nullptr;
    AuthGate* gate_ = nullptr;
    WebLinks* webLinks_ = nullptr;
    Clipboard* clipboard_ = nullptr;
    NewCredentials* newCredentials_ = nullptr;
    Navigator* navigator_ = nullptr;
    SessionActions* session_ = nullptr;
    bool showing_ = false;
    bool firstPageShown_ = false;
    // Finished with firstPageShown(): what the first page does not show is read after it.
    QPromise<void> firstPage_;
    // Lives while the window builds its first page.
    QObject* firstPageWatch_ = nullptr;
};

} // namespace tarvex
