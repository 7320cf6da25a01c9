#pragma once
// The session of the signed-in account: the backend client of the server URL
// in use, the tokens and their rules (withAccessToken), and the sign-in
// flows that set them. A screen that signs in, or that runs a call of its own
// with a valid token, needs only this part of the account (AccountProvider
// is the whole of it).
//
// An installed session is a SessionScope (account/SessionScope.h) that
// this part holds alone, from the sign-in (or the start) to the end of the
// session: work begun for it holds it weakly (scope()) and asks it for its
// token; the end closes it, which stops every request it made.
//
// UI thread only. Every coroutine checks after each wait that the account
// still exists, so it may be destroyed while requests are in flight.

#include "account/SessionScope.h"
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
    bool hasSession() const { return scope_ != nullptr; }
    bool hasService() const { return service_ != nullptr; }
    const std::optional<QString>& serverUrl() const { return serverUrl_; }
    QString serverUrlText() const { return serverUrl_.value_or(QString()); }
    // The server URL (or the built-in base URL) without a final "/api".
    QString webOrigin() const;
    const QStringList& fallbackFronts() const { return fallbackFronts_; }
    // The REST client of the server URL in use; null without one. The QR
    // sign-in screen calls qrStart and qrPoll on it directly; calls made
    // for the session use sessionService().
    std::shared_ptr<AccountService> service() const { return service_; }
    // The session's tokens as they are now; none when signed out.
    std::optional<Session> session() const
    {
        return scope_ ? std::optional<Session>(scope_->tokens()) : std::nullopt;
    }
    // The installed session, for work begun for it to hold (weakly) and ask.
    std::weak_ptr<SessionScope> scope() const { return scope_; }
    // Whether `scope` is the installed session, still open.
    bool isCurrent(const std::weak_ptr<SessionScope>& scope) const
    {
        const std::shared_ptr<SessionScope> s = scope.lock();
        return s && s == scope_ && !s->closed();
    }
    // The backend client of the installed session, whose requests stop at
    // its end; null when signed out.
    std::shared_ptr<AccountService> sessionService() const { return scope_ ? scope_->service() : nullptr; }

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
    // The call belongs to the session it began under (SessionScope): once
    // that session ends, it fails with "not_logged_in" before a refresh,
    // before the retry and in place of a result that arrives late, and its
    // requests through sessionService() stop at once.
    //
    // Make the call and the task in statements of their own, then await
    // (the compiler rule in core/Async.h):
    //   auto svc = account.sessionService();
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
    // Closes the installed session: its requests stop.
    virtual ~AccountSession();
    Q_DISABLE_COPY_MOVE(AccountSession)

    // Notifies the account's listeners.
    virtual void notify() = 0;
    // What follows a new session once it is set and stored: the
    // configuration cache of the last one is dropped, the profile and the
    // configuration are loaded.
    virtual QCoro::Task<void> sessionInstalled() = 0;

    // Installs and stores a new session.
    void setSession(Session session);
    // Installs the session read from the stores at start-up, with the other
    // refresh token they held for it, if any.
    void setStoredSession(StoredSession stored);
    // Closes the installed session (its requests stop) and forgets it; the
    // stores are the caller's (storage_.clear()). The closed scope, or null.
    std::shared_ptr<SessionScope> dropSession();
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
    // The installed session; this is its only strong reference.
    std::shared_ptr<SessionScope> scope_;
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
    void install(Session session, std::optional<QString> recovery);
    static void noteSuccess(const Guard& self);

    DeviceIdService& deviceIds_;
    QStringList fallbackFronts_;
    Timing timing_;
    // Monotonic milliseconds of the first absorbed token rejection.
    std::optional<qint64> firstRejectionAt_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

template<typename T>
QCoro::Task<T> AccountSession::withAccessToken(std::function<QCoro::Task<T>(QString accessToken)> call)
{
    if (!scope_ || !service_)
        throw notLoggedIn();
    // Tasks are named before they are awaited (the rule of core/Async.h).
    QCoro::Task<T> running = SessionScope::withAccessToken<T>(scope_, std::move(call));
    if constexpr (std::is_void_v<T>)
        co_await running;
    else
        co_return co_await running;
}

} // namespace tarvex
