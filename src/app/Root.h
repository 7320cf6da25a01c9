#pragma once
// The root: creates the state objects that live for the whole process,
// wires them together and publishes them to the view tree.

#include "platform/Paths.h"

#include <QObject>

#include <memory>

class QQmlApplicationEngine;

namespace tarvex {

class AccountProvider;
class AppLifecycle;
class DeviceIdService;
class SplitTunnelProvider;
class TunnelProvider;
class AppsThemeReader;
class AuthGate;
class L10n;
class LocaleProvider;
class LockProvider;
class PreferenceStore;
class SecretStore;
class ThemeProvider;
class UserVerifier;
class WindowChannel;

class Root final : public QObject {
    Q_OBJECT
public:
    explicit Root(Paths paths, QObject* parent = nullptr);
    ~Root() override;
    Q_DISABLE_COPY_MOVE(Root)

    AuthGate* gate() const { return gate_; }
    PreferenceStore& preferences() { return *prefs_; }
    SecretStore& secrets() { return *secrets_; }
    LockProvider* lock() const { return lock_; }
    TunnelProvider* tunnel() const { return tunnel_; }
    AccountProvider* account();
    L10n* l10n() const { return l10n_; }

    // Loads Main.qml into `engine`.
    void show(QQmlApplicationEngine& engine);

private:
    void publish();
    ThemeProvider* themeProvider();
    LocaleProvider* localeProvider();
    void applyLanguage();

    Paths paths_;
    // Platform layers first: the state objects below hold references to them.
    std::unique_ptr<PreferenceStore> prefs_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<UserVerifier> verifier_;
    std::unique_ptr<AppsThemeReader> appsTheme_;
    std::unique_ptr<WindowChannel> window_;
    std::unique_ptr<SecretStore> serverStore_;
    std::unique_ptr<DeviceIdService> deviceIds_;

    TunnelProvider* tunnel_ = nullptr;
    SplitTunnelProvider* split_ = nullptr;
    LockProvider* lock_ = nullptr;
    AccountProvider* account_ = nullptr; // made at first use
    ThemeProvider* theme_ = nullptr;   // made at first use
    LocaleProvider* locale_ = nullptr; // made at first use
    L10n* l10n_ = nullptr;
    AuthGate* gate_ = nullptr;
};

} // namespace tarvex
