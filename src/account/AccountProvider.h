#pragma once
// The signed-in account: the REST client for the server URL in use, the
// session and its token rules, the profile and subscription, the account
// configuration cache, the server catalogue and the chosen location.
//
// The gate shows the sign-in screen while there is no session, so every
// sign-in ends by setting the session and notifying, and every sign-out by
// clearing it and notifying. Screens call the operations and map the short
// error codes they leave (loginError) or throw to messages.
//
// The implementation is split by concern:
//   AccountProvider.cpp            construction, loading, sign-in and sign-out, token rejections
//   AccountProviderSession.cpp     authorised calls and the token refresh
//   AccountProviderOperations.cpp  the account operations of the screens and the policy preference
//   AccountProviderLocations.cpp   the server catalogue and the location choice
//   AccountProviderConfig.cpp      the account configuration cache and its event stream
//
// UI thread only. Every coroutine checks that the object still exists after
// each wait, so a provider may be destroyed while requests are in flight.

#include "account/AccountConfigHost.h"
#include "account/SessionStorage.h"
#include "backend/AccountRecords.h"
#include "backend/AccountService.h"
#include "backend/BackendErrors.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "routing/LocationSelection.h"
#include "routing/PolicyAccount.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tarvex {

class AccountConfigCache;
class ConfigStreamControl;
class DeviceIdService;
class PreferenceStore;
class SecretStore;

// A failure about the provider's own state, e.g. "server_url_missing" when
// there is no backend client.
class AccountStateFailure : public std::logic_error {
public:
    explicit AccountStateFailure(const QString& code) : std::logic_error(code.toStdString()), code_(code) {}
    const QString& code() const noexcept { return code_; }

private:
    QString code_;
};

// Where a server of the catalogue sits.
struct LocationPath {
    LocationCountry country;
    LocationCity city;
    LocationServer server;
};

// Why a session ends: the user signed out (the account tab, the devices and
// sessions screens when they ended this client's own session), the user
// forgot the PIN, the backend refused the session, or the server address
// changed under it.
enum class SessionEndReason { User, LockReset, Backend, ServerChanged };

class AccountProvider final : public QObject, public PolicyAccount, private AccountConfigHost {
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
    static constexpr const char* kLocationSelectionKey = "tarvex.account.location_selection";
    // The configuration cache's keys are AccountConfigCache::kCacheKey and kEtagKey.

    // What the provider reaches; each must outlive it.
    struct Environment {
        PreferenceStore& prefs;
        SecretStore& secrets;
        // The account's configuration, in a store of its own (AccountConfigStore).
        SecretStore& configStore;
        QString appSupportDir;  // holds the older session.json
        DeviceIdService& deviceIds;
        Clock& clock = SystemClock::instance();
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

    // ---- state ----
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    bool hasSession() const override { return session_.has_value(); }
    bool hasService() const override { return service_ != nullptr; }
    const std::optional<QString>& loginError() const { return loginError_; }
    QString loginErrorText() const { return loginError_.value_or(QString()); }
    const std::optional<QString>& serverUrl() const { return serverUrl_; }
    QString serverUrlText() const { return serverUrl_.value_or(QString()); }
    // The server URL (or the built-in base URL) without a final "/api".
    QString webOrigin() const;
    const QStringList& fallbackFronts() const { return fallbackFronts_; }
    // The REST client of the server URL in use; null without one. The QR
    // sign-in screen calls qrStart and qrPoll on it directly.
    std::shared_ptr<AccountService> service() const { return service_; }
    const std::optional<Session>& session() const { return session_; }
    const std::optional<MeResponse>& me() const { return me_; }
    const std::optional<SubscriptionInfo>& subscription() const { return subscription_; }
    const LocationSelection& locationSelection() const { return locationSelection_; }
    const std::optional<QList<LocationCountry>>& locations() const { return locations_; }
    // The account configuration cache.
    const std::optional<Json>& config() const;
    const std::optional<QString>& configEtag() const;
    bool configLoaded() const;
    // True from load() until the stored configuration has been read.
    bool readingStoredConfig() const;
    // The event stream's control (its state and reconnect notifications).
    const ConfigStreamControl& configStream() const { return *configStream_; }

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
    // What the backend is told once the session is forgotten; noted when the end begins.
    struct SignOutNote {
        std::shared_ptr<AccountService> service;
        std::optional<QString> refreshToken;
    };
    SignOutNote noteSignOut() const;
    // The sequence's own steps: the session, the profile, the configuration
    // cache, the catalogue, the chosen location and the last sign-in error
    // are forgotten here and in the stores, then listeners are notified...
    void forgetSession();
    // ... and the backend is told, bounded and not waited for.
    void tellBackendSignedOut(SignOutNote note);
    // Moves on whenever the session is replaced or dropped: work that
    // carries the value it began under can tell that its session ended.
    quint64 sessionGeneration() const { return sessionGeneration_; }
    QCoro::Task<void> refreshMe();
    QCoro::Task<void> refreshSubscription();

    // ---- sign-in flows: failures end in loginError and a false (none) result ----
    QCoro::Task<bool> login(QString email, QString language, QString password);
    QCoro::Task<bool> registerAccount(QString email, QString language, QString password);
    QCoro::Task<bool> oauthGoogleLogin(QString idToken, QString language);
    QCoro::Task<std::optional<PassphraseSignupResult>> passphraseSignup(QString language);
    QCoro::Task<bool> passphraseLogin(QString accountNumber, QString language, QString passphrase);
    // A session approved on another device (QR sign-in).
    QCoro::Task<bool> adoptSession(Session session);

    // Runs `call` with a valid access token of the current session: refreshed
    // first when it expires within a minute (one refresh shared by concurrent
    // callers), refreshed and run once more after a 401 reply. Without a
    // session or a service: AuthException "not_logged_in" (401).
    //
    // The call carries the session it began under: once that session is
    // replaced or dropped, it fails with "not_logged_in" before a refresh,
    // before the retry (which would otherwise run under the next account's
    // token) and in place of a result that arrives late.
    //
    // Make the call and the task in statements of their own, then await
    // (the compiler rule in core/Async.h):
    //   auto task = account.withAccessToken<Json>([svc](QString t) { return svc->getPolicy(t); });
    //   const Json policy = co_await std::move(task);
    template<typename T>
    QCoro::Task<T> withAccessToken(std::function<QCoro::Task<T>(QString accessToken)> call);

    // Whether the backend has let go of this client's session (after the
    // user ended sessions or removed devices): its tokens are refreshed now,
    // and true means the backend refused the refresh while that session is
    // still the current one. False without a session, when the refresh
    // succeeds, when the backend cannot be reached (nothing proves the
    // session gone) and while the tunnel reconnects (a refusal then proves
    // nothing either). The caller signs out.
    QCoro::Task<bool> sessionRefused();

    // ---- account operations ----
    // Each answers its empty value (none, an empty list, false, the empty
    // report) without a session; every failure of the request propagates
    // (ApiException, AuthException, HttpFailure, FormatFailure), so callers
    // tell "empty" from "failed".
    QCoro::Task<std::optional<SubscriptionInfo>> getSubscription();
    QCoro::Task<QList<TunnelDevice>> listDevices();
    QCoro::Task<bool> deleteDevice(QString id);
    QCoro::Task<QList<DeviceSession>> listSessions();
    QCoro::Task<bool> revokeSession(QString id);
    // Without a service: AccountStateFailure "server_url_missing"; without a
    // session: AuthException "not_logged_in". Failures propagate; success
    // reloads the profile.
    QCoro::Task<void> attachEmail(QString email, QString password);
    QCoro::Task<void> detachEmail();
    QCoro::Task<QString> attachPassphrase();
    QCoro::Task<void> detachPassphrase();
    QCoro::Task<std::optional<ReferralsInfo>> getReferrals();
    QCoro::Task<UsageReport> getUsage(QString period);
    QCoro::Task<QList<UsageByNode>> getUsageByNode(QString period);
    QCoro::Task<QList<PaymentRecord>> listPayments();
    // Without a service or session: ApiException "not_authenticated" (401); failures propagate.
    QCoro::Task<WebHandoff> createWebHandoff(QString returnPath);
    QCoro::Task<PromoRedemption> redeemPromo(QString code);
    QCoro::Task<bool> approveQrLogin(QString deviceLabel, QString nonce);

    // ---- routing policy (PolicyAccount) ----
    QCoro::Task<std::optional<Json>> fetchPolicyPref() override;
    QCoro::Task<void> savePolicyOverlay(Json overlay) override;
    std::optional<Json> cachedConfig() const override { return config(); }
    QMetaObject::Connection subscribeChanged(QObject* receiver, std::function<void()> onChange) override;

    // ---- catalogue and location ----
    // The cached catalogue unless forced; concurrent loads share one request.
    // Empty without a service; failures propagate.
    QCoro::Task<QList<LocationCountry>> ensureLocations(bool force = false);
    // The first server of the cached catalogue with that host.
    std::optional<LocationPath> lookupLocationPathByHost(const QString& host) const;
    void setLocationSelection(LocationSelection selection);

    // ---- configuration (AccountProviderConfig.cpp) ----
    // Never fails.
    QCoro::Task<void> refreshConfig();
    // A refresh asked for by the user: false when it could not reach the
    // configuration (network, server or sign-in failure).
    QCoro::Task<bool> syncConfig();
    void startConfigStream();
    void stopConfigStream();

Q_SIGNALS:
    void changed();

private:
    using Guard = QPointer<AccountProvider>;
    using SignInCall = std::function<QCoro::Task<Session>(std::shared_ptr<AccountService>, DeviceIdentity)>;

    void notify() { Q_EMIT changed(); }

    // Sign-in and sign-out (AccountProvider.cpp).
    QCoro::Task<bool> signInFlow(const char* logName, SignInCall call);
    QCoro::Task<void> installSession(Session session);
    void clearSessionLocal();
    QString classifyTransportError(std::exception_ptr failure, const char* logName) const;
    bool authRejectionIsGenuine() const;
    bool authRejectionShouldLogout();
    void writeProfileCache(const MeResponse& me);
    void requireSignedIn() const;

    // The account operations (AccountProviderOperations.cpp).
    template<typename T>
    using Endpoint = std::function<QCoro::Task<T>(std::shared_ptr<AccountService>, QString accessToken)>;
    // The one helper behind every account operation: without a service or a
    // session it answers `signedOut()` (an empty value, or a throw); else it
    // runs `endpoint` with a valid access token (withAccessToken), and every
    // failure of the request reaches the caller.
    template<typename T>
    QCoro::Task<T> runEndpoint(std::function<T()> signedOut, Endpoint<T> endpoint);
    // A change of the sign-in methods: refused without a service or a
    // session (requireSignedIn), then the profile is reloaded.
    template<typename T>
    QCoro::Task<T> changeSignInMethods(Endpoint<T> endpoint);
    std::exception_ptr signedOutFailure() const;

    // Tokens (AccountProviderSession.cpp).
    // AuthException "not_logged_in" (401).
    static AuthException notLoggedIn();
    QCoro::Task<QString> accessTokenForCall();
    QCoro::Task<Session> refreshSession();
    QCoro::Task<Session> refreshWithRecovery(std::shared_ptr<AccountService> service, QString refreshToken);
    QCoro::Task<Session> runRefresh(std::shared_ptr<AccountService> service, QString refreshToken,
                                    quint64 generation);
    static void noteSuccess(const Guard& self);

    // Catalogue (AccountProviderLocations.cpp).
    QCoro::Task<QList<LocationCountry>> runLocationsLoad(std::shared_ptr<AccountService> service);
    void loadLocationSelection();

    // Configuration cache (AccountProviderConfig.cpp).
    void makeConfigParts(SecretStore& secrets, SecretStore& configStore);
    void loadConfigCache();
    void resetConfigCache();
    void dropConfigLocal();
    void dropConfigEtag();
    // What the cache and the stream need of this object (AccountConfigHost).
    std::shared_ptr<AccountService> configService() const override { return service_; }
    std::optional<QString> currentAccessToken() const override;
    bool sessionExpiresWithin(std::chrono::milliseconds margin) const override;
    QCoro::Task<void> refreshSessionTokens() override;
    QCoro::Task<ClientConfigBlob>
    withConfigAccess(std::function<QCoro::Task<ClientConfigBlob>(QString accessToken)> call) override;
    LocationSelection currentLocationSelection() const override { return locationSelection_; }
    bool rejectionShouldSignOut() override { return authRejectionShouldLogout(); }
    void signOutAfterRejection() override;
    void notifyConfigChanged() override { notify(); }

    PreferenceStore& prefs_;
    DeviceIdService& deviceIds_;
    Clock& clock_;
    Options options_;
    SessionStorage storage_;

    std::shared_ptr<AccountService> service_;
    std::optional<Session> session_;
    std::optional<MeResponse> me_;
    std::optional<SubscriptionInfo> subscription_;
    std::optional<QString> serverUrl_;
    QStringList fallbackFronts_;
    LocationSelection locationSelection_;
    bool loaded_ = false;
    bool busy_ = false;
    std::optional<QString> loginError_;
    SessionEnder ender_;

    std::optional<QList<LocationCountry>> locations_;
    // Concurrent catalogue loads share one request.
    SingleFlight<QList<LocationCountry>> locationsLoad_;
    // Concurrent authorised calls share one token refresh.
    SingleFlight<Session> refreshInFlight_;
    // Moves on whenever the session is replaced or dropped, so work begun for
    // one session never lands on another (or on none).
    quint64 sessionGeneration_ = 0;
    // Monotonic milliseconds of the first absorbed token rejection.
    std::optional<qint64> firstRejectionAt_;

    // The configuration cache and its event stream (AccountProviderConfig.cpp);
    // last, so they go before the state they use.
    std::unique_ptr<AccountConfigCache> configCache_;
    std::unique_ptr<ConfigStreamControl> configStream_;
};

template<typename T>
QCoro::Task<T> AccountProvider::withAccessToken(std::function<QCoro::Task<T>(QString accessToken)> call)
{
    // Tasks are named before they are awaited (the rule of core/Async.h).
    Guard self(this);
    const quint64 generation = sessionGeneration_;
    // The session this call began under is still the current one.
    const auto current = [&self, generation] { return self && self->sessionGeneration_ == generation; };
    QCoro::Task<QString> gettingToken = accessTokenForCall();
    const QString token = co_await gettingToken;
    if (!current())
        throw notLoggedIn();
    try {
        QCoro::Task<T> first = call(token);
        if constexpr (std::is_void_v<T>) {
            co_await first;
            if (!current())
                throw notLoggedIn();
            noteSuccess(self);
            co_return;
        } else {
            T result = co_await first;
            if (!current())
                throw notLoggedIn();
            noteSuccess(self);
            co_return result;
        }
    } catch (const ApiException& e) {
        if (e.status() != 401)
            throw;
    }
    // The token was refused: refresh once and try again with the new one,
    // unless the session is gone (a refresh now would be the next account's).
    if (!current())
        throw notLoggedIn();
    QCoro::Task<Session> refreshing = self->refreshSession();
    const Session fresh = co_await refreshing;
    if (!current())
        throw notLoggedIn();
    QCoro::Task<T> second = call(fresh.accessToken);
    if constexpr (std::is_void_v<T>) {
        co_await second;
        if (!current())
            throw notLoggedIn();
        noteSuccess(self);
    } else {
        T result = co_await second;
        if (!current())
            throw notLoggedIn();
        noteSuccess(self);
        co_return result;
    }
}

} // namespace tarvex
