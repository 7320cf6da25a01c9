// The sign-in flows, authorised calls and the token refresh.

#include "account/AccountSession.h"

#include "account/DeviceIdService.h"
#include "account/Log.h"
#include "backend/HttpTypes.h"
#include "engine/TarvexBridge.h"

namespace tarvex {

namespace {

// Makes the log text of a caught failure. It is thrown again only to find its type; what is not a
// std::exception falls through to the fixed text at the end.
QString failureText(std::exception_ptr failure)
{
    try {
        // The pointer must not be null, as rethrowing a null exception_ptr is undefined.
        // classifyTransportError() passes on what its caller took from current_exception() inside
        // a handler.
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const AuthException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

} // namespace

AccountSession::AccountSession(PreferenceStore& prefs, SecretStore& secrets, const QString& appSupportDir,
                               DeviceIdService& deviceIds, Clock& clock, QStringList fallbacks, Timing timing)
    : storage_(prefs, secrets, appSupportDir, clock),
      clock_(clock),
      deviceIds_(deviceIds),
      fallbackFronts_(std::move(fallbacks)),
      timing_(std::move(timing))
{
}

QString AccountSession::webOrigin() const
{
    QString origin = serverUrl_.value_or(timing_.builtInBaseUrl);
    // Only an exact final "/api" is cut, four characters: host/api becomes host, while host/api/
    // and host/API stay as they are.
    if (origin.endsWith(QLatin1String("/api")))
        origin.chop(4);
    return origin;
}

AuthException AccountSession::notLoggedIn()
{
    return AuthException(QStringLiteral("not_logged_in"), 401);
}

void AccountSession::requireSignedIn() const
{
    // The client is checked first, so with neither client nor session the caller sees
    // server_url_missing.
    if (!service_)
        throw AccountStateFailure(QStringLiteral("server_url_missing"));
    if (!scope_)
        throw notLoggedIn();
}

// ---- sign-in ----

QCoro::Task<bool> AccountSession::login(QString email, QString language, QString password)
{
    // Not a coroutine: it hands back the task of signInFlow(). The lambda copies the strings,
    // because the parameters are gone once this returns, while the request may still be under way.
    return signInFlow("login", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        return svc->login(device, email, language, password);
    });
}

QCoro::Task<bool> AccountSession::registerAccount(QString email, QString language, QString password)
{
    return signInFlow("register", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        return svc->registerAccount(device, email, language, password);
    });
}

QCoro::Task<bool> AccountSession::oauthGoogleLogin(QString idToken, QString language)
{
    return signInFlow("oauth_google", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        return svc->oauthGoogle(device, idToken, language);
    });
}

QCoro::Task<bool> AccountSession::passphraseLogin(QString accountNumber, QString language, QString passphrase)
{
    return signInFlow("passphrase_login", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        // The account number goes before the device here, unlike in the other sign-in calls.
        return svc->passphraseLogin(accountNumber, device, language, passphrase);
    });
}

QCoro::Task<std::optional<PassphraseSignupResult>> AccountSession::passphraseSignup(QString language)
{
    // signInFlow() passes on only a Session and answers a bool, so the full signup result is put
    // aside here. The holder is shared by this coroutine and the lambda.
    auto result = std::make_shared<std::optional<PassphraseSignupResult>>();
    SignInCall call = [language, result](std::shared_ptr<AccountService> svc,
                                         DeviceIdentity device) -> QCoro::Task<Session> {
        *result = co_await svc->passphraseSignup(device, language);
        co_return Session((*result)->session);  // a copy: the result keeps its session
    };
    QCoro::Task<bool> flow = signInFlow("passphrase_signup", std::move(call));
    const bool ok = co_await flow;
    if (!ok)
        co_return std::nullopt;
    // Filled by now: the flow answers true only after the call has returned its session, and the
    // call sets the result before that.
    co_return *result;
}

QCoro::Task<bool> AccountSession::signInFlow(const char* logName, SignInCall call)
{
    Guard self(this);
    if (!service_) {
        loginError_ = QStringLiteral("server_url_missing");
        notify();
        co_return false;
    }
    busy_ = true;
    loginError_.reset();
    notify();

    // One client serves the whole flow, even if service_ is replaced while the device identity is
    // awaited.
    std::shared_ptr<AccountService> svc = service_;
    std::optional<Session> session;
    std::optional<QString> error;
    try {
        // Inside the try, so a failure to get the device identity also ends as a login error and
        // clears busy_.
        const DeviceIdentity device = co_await deviceIds_.get();
        session = co_await call(svc, device);
    } catch (const AuthException& e) {
        // A rejection keeps the backend code for the screen; other failures are reduced to one of
        // three general codes.
        error = e.code();
    } catch (...) {
        error = classifyTransportError(std::current_exception(), logName);
    }
    // The account was destroyed during the wait: no member may be touched, not even to clear
    // busy_.
    if (!self)
        co_return false;
    if (error) {
        loginError_ = error;
        busy_ = false;
        notify();
        co_return false;
    }
    // The session must be set before sessionInstalled(), which loads the profile and configuration
    // with it. busy_ stays true until that has ended. If the account goes meanwhile, the answer is
    // still true, as the sign-in itself succeeded.
    setSession(std::move(*session));
    co_await sessionInstalled();
    if (!self)
        co_return true;
    busy_ = false;
    notify();
    co_return true;
}

// Skips signInFlow(), as the tokens are already there: busy_ and loginError_ are left alone.
QCoro::Task<bool> AccountSession::adoptSession(Session session)
{
    Guard self(this);
    setSession(std::move(session));
    co_await sessionInstalled();
    if (self)
        notify();
    co_return true;
}

void AccountSession::install(Session session, std::optional<QString> recovery)
{
    // A session still installed (two sign-ins started together) ends here:
    // nothing begun for it goes on under the new one.
    if (scope_)
        scope_->close();
    SessionScope::Rules rules;
    rules.earlyRefresh = timing_.earlyRefresh;
    rules.clock = &clock_;
    rules.storage = &storage_;
    // The account outlives every open scope (it closes them when it goes).
    rules.callSucceeded = [this] { firstRejectionAt_.reset(); };
    scope_ = SessionScope::open(std::move(session), service_, std::move(rules), std::move(recovery));
}

void AccountSession::setSession(Session session)
{
    // A copy is installed because the session is needed again for the store. Installing comes
    // first, so the session is in use whatever becomes of the storing.
    install(session, std::nullopt);
    storage_.tryStore(session);
}

void AccountSession::setStoredSession(StoredSession stored)
{
    // Not stored again, as it was just read from the stores. The other refresh token goes along as
    // the scope's recovery token.
    install(std::move(stored.session), std::move(stored.otherRefreshToken));
}

std::shared_ptr<SessionScope> AccountSession::dropSession()
{
    // scope_ is emptied before close(), so code that close() sets off already finds no session
    // here. The rejection time is cleared too, or a rejection of this session would count against
    // the next one.
    std::shared_ptr<SessionScope> ended = std::move(scope_);
    scope_.reset();
    firstRejectionAt_.reset();
    if (ended)
        ended->close();
    return ended;
}

// Closing matters beyond stopping requests: the scope's callSucceeded rule captures `this`.
AccountSession::~AccountSession()
{
    if (scope_)
        scope_->close();
}

// The full text goes to the log and only a short code to the caller. ApiException and
// FormatFailure share server_error, so the log alone tells them apart.
QString AccountSession::classifyTransportError(std::exception_ptr failure, const char* logName) const
{
    qCWarning(lcAccount).noquote() << QStringLiteral("[account] ") + QString::fromLatin1(logName)
            + QStringLiteral(" failed: ") + failureText(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException&) {
        return QStringLiteral("server_error");
    } catch (const HttpFailure&) {
        return QStringLiteral("network_error");
    } catch (const FormatFailure&) {
        return QStringLiteral("server_error");
    } catch (...) {
    }
    return QStringLiteral("unexpected_error");
}

// ---- token rejections ----

bool AccountSession::authRejectionIsGenuine() const
{
    // While the tunnel reconnects, the backend may be unreachable or answer
    // through a half-open path: a rejection then proves nothing.
    try {
        return TarvexBridge::getConnectionState() != QLatin1String("reconnecting");
    } catch (...) {
        // With no tunnel state to go by, the rejection is taken at its word.
        return true;
    }
}

// Example with a rejectionConfirm of 60000 ms: a rejection at 10000 is noted and absorbed, one at
// 40000 is absorbed (30000 passed), one at 70000 answers true (60000 passed). A successful call in
// between clears the time and the count starts anew.
bool AccountSession::authRejectionShouldLogout()
{
    if (!authRejectionIsGenuine())
        return false;
    const qint64 now = clock_.monotonicMs();
    if (firstRejectionAt_ && now - *firstRejectionAt_ >= timing_.rejectionConfirm.count()) {
        firstRejectionAt_.reset();
        qCWarning(lcAccount).noquote()
            << QStringLiteral("[account] auth rejection re-confirmed on a later cycle — logging out");
        return true;
    }
    // Only the first rejection sets the time. Moving it with each one would let frequent
    // rejections put off the logout for ever.
    if (!firstRejectionAt_)
        firstRejectionAt_ = now;
    qCWarning(lcAccount).noquote()
        << QStringLiteral("[account] auth rejection absorbed, awaiting re-confirmation before logout (tarvex-ml99)");
    return false;
}

// ---- tokens ----

void AccountSession::noteSuccess(const Guard& self)
{
    if (self)
        self->firstRejectionAt_.reset();
}

bool AccountSession::expiresWithin(std::chrono::milliseconds margin) const
{
    return scope_ && scope_->expiresWithin(margin);
}

QCoro::Task<bool> AccountSession::sessionRefused()
{
    if (!scope_ || !service_)
        co_return false;
    Guard self(this);
    // Held weakly, so this wait does not prolong the session; it also identifies the session asked
    // about in the check after the wait.
    const std::weak_ptr<SessionScope> scope = scope_;
    bool refused = false;
    try {
        QCoro::Task<Session> refreshing = SessionScope::refresh(scope);
        co_await refreshing;
        noteSuccess(self);
    } catch (const AuthException&) {
        // Only noted here, because the checks below must still rule out a changed session and a
        // reconnecting tunnel.
        refused = true;
    } catch (...) {
        // Not reachable now: the session may well be alive.
    }
    // A sign-out or a new sign-in meanwhile: the session asked about is no longer this client's.
    if (!self || !self->isCurrent(scope))
        co_return false;
    if (refused && !self->authRejectionIsGenuine())
        co_return false;
    if (refused)
        qCInfo(lcAccount) << "[account] this client's session was ended on the backend";
    co_return refused;
}

QCoro::Task<Session> AccountSession::refreshSession()
{
    if (!scope_ || !service_)
        throw notLoggedIn();
    // Failures pass through to the caller, unlike in sessionRefused(), which turns them into an
    // answer.
    QCoro::Task<Session> refreshing = SessionScope::refresh(scope_);
    co_return co_await refreshing;
}

} // namespace tarvex
