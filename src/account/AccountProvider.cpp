#include "account/AccountProvider.h"

#include "account/AccountConfigCache.h"
#include "account/ConfigStreamControl.h"
#include "account/DeviceIdService.h"
#include "account/Log.h"
#include "account/ProfileCache.h"
#include "backend/BuildSettings.h"
#include "backend/HttpTypes.h"
#include "core/TimeLimit.h"
#include "engine/TarvexBridge.h"
#include "platform/PreferenceStore.h"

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

AccountProvider::Options::Options() : builtInBaseUrl(tarvex::builtInBaseUrl()) {}

AccountProvider::AccountProvider(QStringList fallbacks, Environment env, Options options, QObject* parent)
    : QObject(parent),
      prefs_(env.prefs),
      deviceIds_(env.deviceIds),
      clock_(env.clock),
      options_(std::move(options)),
      storage_(env.prefs, env.secrets, env.appSupportDir, env.clock),
      fallbackFronts_(std::move(fallbacks))
{
    makeConfigParts(env.secrets, env.configStore);
}

AccountProvider::~AccountProvider() = default;

QString AccountProvider::webOrigin() const
{
    QString origin = serverUrl_.value_or(options_.builtInBaseUrl);
    if (origin.endsWith(QLatin1String("/api")))
        origin.chop(4);
    return origin;
}

// ---- loading ----

void AccountProvider::load()
{
    serverUrl_ = prefs_.getString(QString::fromLatin1(kServerUrlKey));
    const QString builtIn = options_.builtInBaseUrl.trimmed();
    if (!builtIn.isEmpty() && serverUrl_ != builtIn) {
        serverUrl_ = builtIn;
        prefs_.setString(QString::fromLatin1(kServerUrlKey), builtIn);
    }
    if (serverUrl_ && !serverUrl_->isEmpty())
        service_ = AccountService::create(*serverUrl_, fallbackFronts_, {options_.headLimit, &clock_});

    if (auto stored = storage_.read()) {
        session_ = std::move(*stored);
        ++sessionGeneration_;
    }
    me_ = readProfileCache(prefs_);
    loadConfigCache();
    loadLocationSelection();

    loaded_ = true;
    notify();

    if (session_ && service_)
        detach(refreshMe(), lcAccount, "[account] profile reload");
    if (service_) {
        detach([](Guard self) -> QCoro::Task<void> {
            try {
                if (self)
                    co_await self->ensureLocations();
            } catch (...) {
                // The catalogue is asked for again by the screens that need it.
            }
        }(Guard(this)), lcAccount, "[account] catalogue load");
    }
}

void AccountProvider::setServerUrl()
{
    const QString builtIn = options_.builtInBaseUrl.trimmed();
    if (serverUrl_ == builtIn)
        return;
    // A session of the old server ends (the backend it came from is told);
    // without one, what the old server left is forgotten at once.
    if (session_)
        endSession(SessionEndReason::ServerChanged);
    else
        forgetSession();
    serverUrl_ = builtIn;
    service_ = builtIn.isEmpty() ? nullptr
                                 : AccountService::create(builtIn, fallbackFronts_, {options_.headLimit, &clock_});
    prefs_.setString(QString::fromLatin1(kServerUrlKey), builtIn);
    notify();
}

void AccountProvider::clearLoginError()
{
    if (!loginError_)
        return;
    loginError_.reset();
    notify();
}

// ---- sign-in ----

QCoro::Task<bool> AccountProvider::login(QString email, QString language, QString password)
{
    return signInFlow("login", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        return svc->login(device, email, language, password);
    });
}

QCoro::Task<bool> AccountProvider::registerAccount(QString email, QString language, QString password)
{
    return signInFlow("register", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        return svc->registerAccount(device, email, language, password);
    });
}

QCoro::Task<bool> AccountProvider::oauthGoogleLogin(QString idToken, QString language)
{
    return signInFlow("oauth_google", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        return svc->oauthGoogle(device, idToken, language);
    });
}

QCoro::Task<bool> AccountProvider::passphraseLogin(QString accountNumber, QString language, QString passphrase)
{
    return signInFlow("passphrase_login", [=](std::shared_ptr<AccountService> svc, DeviceIdentity device) {
        return svc->passphraseLogin(accountNumber, device, language, passphrase);
    });
}

QCoro::Task<std::optional<PassphraseSignupResult>> AccountProvider::passphraseSignup(QString language)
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

QCoro::Task<bool> AccountProvider::signInFlow(const char* logName, SignInCall call)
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
    co_await installSession(std::move(*session));
    if (!self)
        co_return true;
    busy_ = false;
    notify();
    co_return true;
}

QCoro::Task<bool> AccountProvider::adoptSession(Session session)
{
    Guard self(this);
    co_await installSession(std::move(session));
    if (self)
        notify();
    co_return true;
}

QCoro::Task<void> AccountProvider::installSession(Session session)
{
    Guard self(this);
    session_ = std::move(session);
    ++sessionGeneration_;
    // A refresh begun for an earlier session must not be joined by this one.
    refreshInFlight_.forget();
    storage_.tryStore(*session_);
    resetConfigCache();
    co_await refreshMe();
    if (!self)
        co_return;
    co_await refreshConfig();
}

// ---- sign-out ----

void AccountProvider::logout()
{
    endSession(SessionEndReason::User);
}

void AccountProvider::endSession(SessionEndReason reason)
{
    if (ender_) {
        ender_(reason);
        return;
    }
    const SignOutNote note = noteSignOut();
    forgetSession();
    tellBackendSignedOut(note);
}

AccountProvider::SignOutNote AccountProvider::noteSignOut() const
{
    return {service_, session_ ? std::optional(session_->refreshToken) : std::nullopt};
}

void AccountProvider::forgetSession()
{
    clearSessionLocal();
    // The next person at the window starts without this account's refusal.
    loginError_.reset();
    notify();
}

void AccountProvider::tellBackendSignedOut(SignOutNote note)
{
    if (!note.service || !note.refreshToken)
        return;
    const auto limit = options_.logoutLimit;
    detach([](std::shared_ptr<AccountService> svc, QString token,
                     std::chrono::milliseconds limit) -> QCoro::Task<void> {
        // Nothing waits for the answer; the limit only bounds how long this is kept.
        auto call = [](std::shared_ptr<AccountService> svc, QString token) -> QCoro::Task<bool> {
            co_await svc->logout(token);
            co_return true;
        }(svc, token);
        auto bounded = awaitWithin(std::move(call), limit);
        co_await std::move(bounded);
    }(std::move(note.service), *note.refreshToken, limit), lcAccount, "[account] backend sign-out");
}

void AccountProvider::clearSessionLocal()
{
    stopConfigStream();
    session_.reset();
    me_.reset();
    // Nothing of this account may reach the next one.
    subscription_.reset();
    firstRejectionAt_.reset();
    refreshInFlight_.forget();
    ++sessionGeneration_;
    dropConfigLocal();
    if (!storage_.clear())
        qCWarning(lcAccount) << "[account] the stored session could not be removed completely";
    prefs_.remove(QString::fromLatin1(kMeCacheKey));
    prefs_.remove(QString::fromLatin1(kLocationSelectionKey));
    locationSelection_ = LocationSelection();
    locations_.reset();
    locationsLoad_.forget();
}

// ---- failures ----

QString AccountProvider::classifyTransportError(std::exception_ptr failure, const char* logName) const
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

bool AccountProvider::authRejectionIsGenuine() const
{
    // While the tunnel reconnects, the backend may be unreachable or answer
    // through a half-open path: a rejection then proves nothing.
    try {
        return TarvexBridge::getConnectionState() != QLatin1String("reconnecting");
    } catch (...) {
        return true;
    }
}

bool AccountProvider::authRejectionShouldLogout()
{
    if (!authRejectionIsGenuine())
        return false;
    const qint64 now = clock_.monotonicMs();
    if (firstRejectionAt_ && now - *firstRejectionAt_ >= options_.rejectionConfirm.count()) {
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

void AccountProvider::requireSignedIn() const
{
    if (!service_)
        throw AccountStateFailure(QStringLiteral("server_url_missing"));
    if (!session_)
        throw notLoggedIn();
}

// ---- profile and subscription ----

QCoro::Task<void> AccountProvider::refreshMe()
{
    if (!service_ || !session_)
        co_return;
    Guard self(this);
    const quint64 generation = sessionGeneration_;
    std::shared_ptr<AccountService> svc = service_;
    bool rejected = false;
    try {
        std::function<QCoro::Task<MeResponse>(QString)> getting = [svc](QString token) { return svc->getMe(token); };
        QCoro::Task<MeResponse> reading = withAccessToken<MeResponse>(std::move(getting));
        MeResponse me = co_await reading;
        if (!self || self->sessionGeneration_ != generation)
            co_return;
        me_ = std::move(me);
        writeProfileCache(*me_);
        notify();
        detach(refreshSubscription(), lcAccount, "[account] subscription reload");
        co_return;
    } catch (const AuthException&) {
        rejected = true;
    } catch (...) {
        // The profile keeps its value; the next reload tries again.
    }
    if (!rejected || !self || self->sessionGeneration_ != generation)
        co_return;
    if (authRejectionShouldLogout())
        endSession(SessionEndReason::Backend);
}

void AccountProvider::writeProfileCache(const MeResponse& me)
{
    prefs_.setString(QString::fromLatin1(kMeCacheKey), json::writeQ(profileCacheJson(me)));
}

QCoro::Task<void> AccountProvider::refreshSubscription()
{
    if (!service_ || !session_)
        co_return;
    Guard self(this);
    const quint64 generation = sessionGeneration_;
    std::optional<SubscriptionInfo> subscription;
    try {
        subscription = co_await getSubscription();
    } catch (const std::exception& e) {
        // A failed refresh keeps the subscription last known.
        qCInfo(lcAccount).noquote() << "AccountProvider: subscription refresh failed:" << e.what();
        co_return;
    }
    if (!self || self->sessionGeneration_ != generation)
        co_return;
    subscription_ = std::move(subscription);
    notify();
}

QMetaObject::Connection AccountProvider::subscribeChanged(QObject* receiver, std::function<void()> onChange)
{
    return connect(this, &AccountProvider::changed, receiver, std::move(onChange));
}

} // namespace tarvex

#include "moc_AccountProvider.cpp"
