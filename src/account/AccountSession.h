#pragma once
// The session of the signed-in account: the backend client of the server URL
// in use, the tokens and their rules (withAccessToken), and the sign-in
// flows that set them. A screen that signs in, or that runs a call of its own
// with a valid token, needs only this part of the account (AccountProvider
// is the whole of it).
//
// UI thread only. Every coroutine checks after each wait that the account
// still exists, so it may be destroyed while requests are in flight.

#include "account/SessionStorage.h"
#include "backend/AccountRecords.h"
#include "backend/AccountService.h"
#include "backend/BackendErrors.h"
#include "core/Async.h"
#include "core/Clock.h"

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tarvex {

class DeviceIdService;
class PreferenceStore;
class SecretStore;

// A failure about the account's own state, e.g. "server_url_missing" when
// there is no backend client.
class AccountStateFailure : public std::logic_error {
public:
    explicit AccountStateFailure(const QString& code) : std::logic_error(code.toStdString()), code_(code) {}
    const QString& code() const noexcept { return code_; }

private:
    QString code_;
};

class AccountSession {
public:
    // ---- state ----
    bool busy() const { return busy_; }
    // The code of the last failed sign-in; none when there is none.
    const std::optional<QString>& loginError() const { return loginError_; }
    QString loginErrorText() const { return loginError_.value_or(QString()); }
    bool hasSession() const { return session_.has_value(); }
    bool hasService() const { return service_ != nullptr; }
    const std::optional<QString>& serverUrl() const { return serverUrl_; }
    QString serverUrlText() const { return serverUrl_.value_or(QString()); }
    // The server URL (or the built-in base URL) without a final "/api".
    QString webOrigin() const;
    const QStringList& fallbackFronts() const { return fallbackFronts_; }
    // The REST client of the server URL in use; null without one. The QR
    // sign-in screen calls qrStart and qrPoll on it directly.
    std::shared_ptr<AccountService> service() const { return service_; }
    const std::optional<Session>& session() const { return session_; }
    // Moves on whenever the session is replaced or dropped: work that
    // carries the value it began under can tell that its session ended.
    quint64 sessionGeneration() const { return sessionGeneration_; }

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

    // Throws AccountStateFailure "server_url_missing" without a service and
    // AuthException "not_logged_in" without a session.
    void requireSignedIn() const;
    // AuthException "not_logged_in" (401).
    static AuthException notLoggedIn();

    // Expires when the account is destroyed: a coroutine that outlives a
    // wait checks it before it touches the account again (AccountRef).
    std::weak_ptr<const bool> alive() const { return alive_; }

protected:
    struct Timing {
        // The built-in base URL, the web origin while no server URL is in use.
        QString builtInBaseUrl;
        // Refresh the access token when it expires within this time.
        std::chrono::milliseconds earlyRefresh;
        // A token rejection signs out only when one was absorbed this long before.
        std::chrono::milliseconds rejectionConfirm;
    };
    // `appSupportDir` holds the older session.json; the stores, the device
    // identity and the clock must outlive the account.
    AccountSession(PreferenceStore& prefs, SecretStore& secrets, const QString& appSupportDir,
                   DeviceIdService& deviceIds, Clock& clock, QStringList fallbacks, Timing timing);
    virtual ~AccountSession() = default;
    Q_DISABLE_COPY_MOVE(AccountSession)

    // Notifies the account's listeners.
    virtual void notify() = 0;
    // What follows a new session once it is set and stored: the
    // configuration cache of the last one is dropped, the profile and the
    // configuration are loaded.
    virtual QCoro::Task<void> sessionInstalled() = 0;

    // Sets and stores a new session.
    void setSession(Session session);
    // Takes the session read from the stores at start-up.
    void setStoredSession(Session session);
    // Forgets the session in memory (the stores are the caller's: storage_.clear()).
    void dropSession();
    bool expiresWithin(std::chrono::milliseconds margin) const;
    QCoro::Task<Session> refreshSession();
    // The rule for a token rejection of a background reload: true means
    // sign out (a second genuine rejection, long enough after the first).
    bool authRejectionIsGenuine() const;
    bool authRejectionShouldLogout();

    SessionStorage storage_;
    Clock& clock_;
    std::shared_ptr<AccountService> service_;
    std::optional<QString> serverUrl_;
    std::optional<Session> session_;
    std::optional<QString> loginError_;
    bool busy_ = false;

private:
    using SignInCall = std::function<QCoro::Task<Session>(std::shared_ptr<AccountService>, DeviceIdentity)>;
    // Guards `this` across a wait like a QPointer.
    struct Guard {
        explicit Guard(AccountSession* s) : self(s), alive(s->alive_) {}
        explicit operator bool() const { return !alive.expired(); }
        AccountSession* operator->() const { return self; }
        AccountSession* self;
        std::weak_ptr<const bool> alive;
    };

    QCoro::Task<bool> signInFlow(const char* logName, SignInCall call);
    QString classifyTransportError(std::exception_ptr failure, const char* logName) const;
    QCoro::Task<QString> accessTokenForCall();
    QCoro::Task<Session> refreshWithRecovery(std::shared_ptr<AccountService> service, QString refreshToken);
    QCoro::Task<Session> runRefresh(std::shared_ptr<AccountService> service, QString refreshToken,
                                    quint64 generation);
    static void noteSuccess(const Guard& self);

    DeviceIdService& deviceIds_;
    QStringList fallbackFronts_;
    Timing timing_;
    // Concurrent authorised calls share one token refresh.
    SingleFlight<Session> refreshInFlight_;
    // Moves on whenever the session is replaced or dropped, so work begun for
    // one session never lands on another (or on none).
    quint64 sessionGeneration_ = 0;
    // Monotonic milliseconds of the first absorbed token rejection.
    std::optional<qint64> firstRejectionAt_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

template<typename T>
QCoro::Task<T> AccountSession::withAccessToken(std::function<QCoro::Task<T>(QString accessToken)> call)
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
