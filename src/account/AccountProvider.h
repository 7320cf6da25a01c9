#pragma once
// The signed-in account, as the window sees it: one observable object made
// of four parts, each with a header of its own so that a C++ caller includes
// only the part it calls:
//   AccountSession        the backend client, the session and its tokens
//                         (withAccessToken), the sign-in flows
//   AccountOperations     the account operations of the screens and the
//                         routing policy preference
//   LocationCatalogue     the server catalogue and the chosen location
//   AccountConfiguration  the account configuration cache and its event stream
// This object adds what ties them together: loading, the end of a session,
// the profile and subscription, the properties QML binds and the one
// change notification.
//
// The gate shows the sign-in screen while there is no session, so every
// sign-in ends by setting the session and notifying, and every sign-out by
// clearing it and notifying. Screens call the operations and map the short
// error codes they leave (loginError) or throw to messages.
//
// UI thread only. Every coroutine checks that the object still exists after
// each wait, so a provider may be destroyed while requests are in flight.

#include "account/AccountConfigHost.h"
#include "account/AccountConfiguration.h"
#include "account/AccountOperations.h"
#include "account/AccountSession.h"
#include "account/LocationCatalogue.h"
#include "routing/PolicyAccount.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

namespace tarvex {

class DeviceIdService;
class PreferenceStore;
class SecretStore;

// Why a session ends: the user signed out (the account tab, the devices and
// sessions screens when they ended this client's own session), the user
// forgot the PIN, the backend refused the session, or the server address
// changed under it.
enum class SessionEndReason { User, LockReset, Backend, ServerChanged };

class AccountProvider final : public QObject,
                              public AccountSession,
                              public AccountOperations,
                              public LocationCatalogue,
                              public AccountConfiguration,
                              public PolicyAccount,
                              private AccountConfigHost {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool signedIn READ hasSession NOTIFY changed)
    // The code of the last failed sign-in; empty when there is none.
    Q_PROPERTY(QString loginError READ loginErrorText NOTIFY changed)
    Q_PROPERTY(QString serverUrl READ serverUrlText NOTIFY changed)
    Q_PROPERTY(QString webOrigin READ webOrigin NOTIFY changed)

public:
    static constexpr const char* kServerUrlKey = "tarvex.account.server_url";
    static constexpr const char* kMeCacheKey = "tarvex.account.me_cache";
    // The catalogue's key is LocationCatalogue::kLocationSelectionKey, the
    // configuration cache's AccountConfigCache::kCacheKey and kEtagKey.

    // What the provider reaches; each must outlive it.
    struct Environment {
        PreferenceStore& prefs;
        SecretStore& secrets;
        // The account's configuration, in a store of its own (AccountConfigStore).
        SecretStore& configStore;
        QString appSupportDir;  // holds the older session.json
        DeviceIdService& deviceIds;
        Clock& clock = SystemClock::instance();
        // The stored configuration is read once this resolves (the window's
        // first page); at load() by default.
        QFuture<void> storedConfigAfter = QtFuture::makeReadyFuture();
    };

    struct Options {
        // The built-in base URL; the server URL is always reset to it.
        QString builtInBaseUrl;
        // Refresh the access token when it expires within this time.
        std::chrono::milliseconds earlyRefresh{60'000};
        // A token rejection signs out only when one was absorbed this long before.
        std::chrono::milliseconds rejectionConfirm{90'000};
        // How long the backend sign-out is given.
        std::chrono::milliseconds logoutLimit{4'000};
        // The transport's limit on the wait for a response head.
        std::chrono::milliseconds headLimit{15'000};
        // The event stream's first reconnect delay and its ceiling.
        std::chrono::milliseconds streamBackoffStart{1'000};
        std::chrono::milliseconds streamBackoffMax{30'000};
        Options();
    };

    // `fallbacks`: the fallback base URLs, handed to every AccountService.
    AccountProvider(QStringList fallbacks, Environment env, Options options = Options(), QObject* parent = nullptr);
    ~AccountProvider() override;
    Q_DISABLE_COPY_MOVE(AccountProvider)

    // ---- state (the parts add theirs) ----
    bool loaded() const { return loaded_; }
    bool hasSession() const override { return AccountSession::hasSession(); }
    bool hasService() const override { return AccountSession::hasService(); }
    const std::optional<MeResponse>& me() const { return me_; }
    const std::optional<SubscriptionInfo>& subscription() const { return subscription_; }

    // ---- session and state ----
    // Reads the stored state and starts the profile and catalogue reloads.
    void load();
    // Resets the server URL to the built-in base URL; when it changes, the
    // session is dropped locally.
    Q_INVOKABLE void setServerUrl();
    Q_INVOKABLE void clearLoginError();
    // Signs out: the end of the session with the user as its reason.
    Q_INVOKABLE void logout();

    // ---- the end of a session ----
    // Every road that ends a session (logout, a changed server address, a
    // re-confirmed token rejection of the profile or configuration reload,
    // and the roads of the screens) enters one sequence, which the root
    // installs here (SessionActions); a road that arrives while it runs
    // joins it. Without one (a provider on its own) the session is forgotten
    // at once and the backend told afterwards.
    using SessionEnder = std::function<void(SessionEndReason)>;
    void setSessionEnder(SessionEnder ender) { ender_ = std::move(ender); }
    void endSession(SessionEndReason reason);
    // The sequence's own steps: the session is closed (every request made
    // for it stops), it, the profile, the configuration cache, the
    // catalogue, the chosen location and the last sign-in error are
    // forgotten here and in the stores, then listeners are notified; the
    // closed session, or null when there was none...
    std::shared_ptr<SessionScope> forgetSession();
    // ... and the backend it talked to is told, with the refresh token it
    // holds now, bounded (the request stops at the limit) and not waited for.
    void tellBackendSignedOut(std::shared_ptr<SessionScope> ended);
    QCoro::Task<void> refreshMe() override;
    QCoro::Task<void> refreshSubscription();

    // ---- routing policy (PolicyAccount) ----
    QCoro::Task<std::optional<Json>> fetchPolicyPref() override { return AccountOperations::fetchPolicyPref(); }
    QCoro::Task<void> savePolicyOverlay(Json overlay) override
    {
        return AccountOperations::savePolicyOverlay(std::move(overlay));
    }
    std::optional<Json> cachedConfig() const override { return config(); }
    QMetaObject::Connection subscribeChanged(QObject* receiver, std::function<void()> onChange) override;

Q_SIGNALS:
    void changed();

private:
    using Guard = QPointer<AccountProvider>;

    void notify() override { Q_EMIT changed(); }
    QCoro::Task<void> sessionInstalled() override;
    void locationChosen() override;

    std::shared_ptr<SessionScope> clearSessionLocal();
    void writeProfileCache(const MeResponse& me);

    // What the cache and the stream need of this object (AccountConfigHost).
    std::shared_ptr<AccountService> configService() const override { return sessionService(); }
    std::weak_ptr<SessionScope> sessionScope() const override { return scope(); }
    QCoro::Task<ClientConfigBlob>
    withConfigAccess(std::function<QCoro::Task<ClientConfigBlob>(QString accessToken)> call) override;
    LocationSelection currentLocationSelection() const override { return locationSelection(); }
    bool rejectionShouldSignOut() override { return authRejectionShouldLogout(); }
    void signOutAfterRejection() override;
    void notifyConfigChanged() override { notify(); }

    PreferenceStore& prefs_;
    Options options_;
    QFuture<void> storedConfigAfter_;

    std::optional<MeResponse> me_;
    std::optional<SubscriptionInfo> subscription_;
    bool loaded_ = false;
    SessionEnder ender_;
};

} // namespace tarvex
