// The sign-in flows, authorised calls and the token refresh.

#include "account/AccountSession.h"

#include "account/DeviceIdService.h"
#include "account/Log.h"
#include "backend/HttpTypes.h"
#include "engine/TarvexBridge.h"

namespace tarvex {

namespace {

QString failureText(std::exception_ptr failure)
{
    try {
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
    if (!service_)
        throw AccountStateFailure(QStringLiteral("server_url_missing"));
    if (!session_)
        throw notLoggedIn();
}

// ---- sign-in ----

QCoro::Task<bool> AccountSession::login(QString email, QString language, QString password)
{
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
        return svc->passphraseLogin(accountNumber, device, language, passphrase);
    });
}

QCoro::Task<std::optional<PassphraseSignupResult>> AccountSession::passphraseSignup(QString language)
{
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

    std::shared_ptr<AccountService> svc = service_;
    std::optional<Session> session;
    std::optional<QString> error;
    try {
        const DeviceIdentity device = co_await deviceIds_.get();
        session = co_await call(svc, device);
    } catch (const AuthException& e) {
        error = e.code();
    } catch (...) {
        error = classifyTransportError(std::current_exception(), logName);
    }
    if (!self)
        co_return false;
    if (error) {
        loginError_ = error;
        busy_ = false;
        notify();
        co_return false;
    }
    setSession(std::move(*session));
    co_await sessionInstalled();
    if (!self)
        co_return true;
    busy_ = false;
    notify();
    co_return true;
}

QCoro::Task<bool> AccountSession::adoptSession(Session session)
{
    Guard self(this);
    setSession(std::move(session));
    co_await sessionInstalled();
    if (self)
        notify();
    co_return true;
}

void AccountSession::setSession(Session session)
{
    session_ = std::move(session);
    ++sessionGeneration_;
    // A refresh begun for an earlier session must not be joined by this one.
    refreshInFlight_.forget();
    storage_.tryStore(*session_);
}

void AccountSession::setStoredSession(Session session)
{
    session_ = std::move(session);
    ++sessionGeneration_;
}

void AccountSession::dropSession()
{
    session_.reset();
    firstRejectionAt_.reset();
    refreshInFlight_.forget();
    ++sessionGeneration_;
}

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
        return true;
    }
}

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
    return session_ && session_->expiresAt.toMSecsSinceEpoch() < clock_.wallMs() + margin.count();
}

QCoro::Task<QString> AccountSession::accessTokenForCall()
{
    if (!session_ || !service_)
        throw notLoggedIn();
    Guard self(this);
    if (expiresWithin(timing_.earlyRefresh)) {
        try {
            co_await refreshSession();
        } catch (const AuthException&) {
            throw;
        } catch (...) {
            // Not reachable now: go on with the old token, a 401 refreshes again.
        }
        if (!self || !self->session_)
            throw notLoggedIn();
    }
    // A copy: GCC 12 moves from a member named in co_return, which would
    // empty the session's token.
    QString token = self->session_->accessToken;
    co_return token;
}

QCoro::Task<bool> AccountSession::sessionRefused()
{
    if (!session_ || !service_)
        co_return false;
    Guard self(this);
    const quint64 generation = sessionGeneration_;
    bool refused = false;
    try {
        QCoro::Task<Session> refreshing = refreshSession();
        co_await refreshing;
        noteSuccess(self);
    } catch (const AuthException&) {
        refused = true;
    } catch (...) {
        // Not reachable now: the session may well be alive.
    }
    // A sign-out or a new sign-in meanwhile: the session asked about is no longer this client's.
    if (!self || self->sessionGeneration_ != generation || !self->session_)
        co_return false;
    if (refused && !self->authRejectionIsGenuine())
        co_return false;
    if (refused)
        qCInfo(lcAccount) << "[account] this client's session was ended on the backend";
    co_return refused;
}

QCoro::Task<Session> AccountSession::refreshSession()
{
    if (!refreshInFlight_.running() && (!session_ || !service_))
        throw notLoggedIn();
    std::function<QCoro::Task<Session>()> start = [this] {
        return runRefresh(service_, session_->refreshToken, sessionGeneration_);
    };
    QCoro::Task<Session> refreshing = refreshInFlight_.run(std::move(start));
    co_return co_await refreshing;
}

QCoro::Task<Session> AccountSession::runRefresh(std::shared_ptr<AccountService> service, QString refreshToken,
                                                quint64 generation)
{
    Guard self(this);
    Session fresh = co_await refreshWithRecovery(std::move(service), std::move(refreshToken));
    if (!self || self->sessionGeneration_ != generation) {
        // Signed out, or signed in anew, while this was under way: these
        // tokens belong to a session that is gone.
        throw notLoggedIn();
    }
    self->storage_.tryStore(fresh);
    self->session_ = fresh;
    co_return fresh;
}

QCoro::Task<Session> AccountSession::refreshWithRecovery(std::shared_ptr<AccountService> service, QString refreshToken)
{
    Guard self(this);
    std::exception_ptr rejection;
    try {
        co_return co_await service->refresh(refreshToken);
    } catch (const AuthException&) {
        rejection = std::current_exception();
    }
    // Another copy of the session may hold a newer refresh token (written by
    // an earlier run that refreshed last).
    std::optional<Session> stored = self ? self->storage_.read() : std::nullopt;
    if (!stored || stored->refreshToken == refreshToken)
        std::rethrow_exception(rejection);
    co_return co_await service->refresh(stored->refreshToken);
}

} // namespace tarvex
