#include "account/AccountProvider.h"

#include "account/AccountConfigCache.h"
#include "account/ConfigStreamControl.h"
#include "account/DeviceIdService.h"
#include "account/Log.h"
#include "account/ProfileCache.h"
#include "backend/BuildSettings.h"
#include "core/TimeLimit.h"
#include "platform/PreferenceStore.h"

namespace tarvex {

AccountProvider::Options::Options() : builtInBaseUrl(tarvex::builtInBaseUrl()) {}

AccountProvider::AccountProvider(QStringList fallbacks, Environment env, Options options, QObject* parent)
    : QObject(parent),
      AccountSession(env.prefs, env.secrets, env.appSupportDir, env.deviceIds, env.clock, std::move(fallbacks),
                     {options.builtInBaseUrl, options.earlyRefresh, options.rejectionConfirm}),
      AccountOperations(static_cast<AccountSession&>(*this)),
      LocationCatalogue(static_cast<AccountSession&>(*this), env.prefs),
      prefs_(env.prefs),
      options_(std::move(options)),
      storedConfigAfter_(std::move(env.storedConfigAfter))
{
    ConfigStreamTimings timings;
    timings.firstDelay = options_.streamBackoffStart;
    timings.maxDelay = options_.streamBackoffMax;
    timings.refreshMargin = options_.earlyRefresh;
    makeConfigParts(static_cast<AccountConfigHost&>(*this), prefs_, env.secrets, env.configStore, timings);
}

AccountProvider::~AccountProvider()
{
    destroyConfigParts();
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
        service_ = AccountService::create(*serverUrl_, fallbackFronts(), {options_.headLimit, &clock_});

    // The only read of the stored session: a running client takes its tokens
    // from the session it installed, never from the stores again.
    if (auto stored = storage_.readAtStart())
        setStoredSession(std::move(*stored));
    me_ = readProfileCache(prefs_);
    loadConfigCache(storedConfigAfter_);
    loadLocationSelection();

    loaded_ = true;
    notify();

    if (scope_ && service_)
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
    if (scope_)
        endSession(SessionEndReason::ServerChanged);
    else
        forgetSession();
    serverUrl_ = builtIn;
    service_ = builtIn.isEmpty() ? nullptr
                                 : AccountService::create(builtIn, fallbackFronts(), {options_.headLimit, &clock_});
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

// ---- a new session ----

QCoro::Task<void> AccountProvider::sessionInstalled()
{
    Guard self(this);
    // The loads of this session, not of one installed while they ran.
    const std::weak_ptr<SessionScope> scope = scope_;
    resetConfigCache();
    co_await refreshMe();
    if (!self || !self->isCurrent(scope))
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
    std::shared_ptr<SessionScope> ended = forgetSession();
    tellBackendSignedOut(std::move(ended));
}

std::shared_ptr<SessionScope> AccountProvider::forgetSession()
{
    std::shared_ptr<SessionScope> ended = clearSessionLocal();
    // The next person at the window starts without this account's refusal.
    loginError_.reset();
    notify();
    return ended;
}

void AccountProvider::tellBackendSignedOut(std::shared_ptr<SessionScope> ended)
{
    // Read now, not when the end began: a refresh that ended during the
    // sequence's waits rotated the token, and only the newest one revokes.
    if (!ended || !ended->baseService() || ended->tokens().refreshToken.isEmpty())
        return;
    const QString token = ended->tokens().refreshToken;
    // The session's own client is stopped with it: this request goes through
    // the client it was made from, with a stop of its own at the limit.
    std::shared_ptr<Abort> abort = Abort::make();
    std::shared_ptr<AccountService> svc = ended->baseService()->withAbort(abort);
    const auto limit = options_.logoutLimit;
    detach([](std::shared_ptr<AccountService> svc, QString token, std::chrono::milliseconds limit,
              std::shared_ptr<Abort> abort) -> QCoro::Task<void> {
        // Nothing waits for the answer; at the limit the request stops.
        auto call = [](std::shared_ptr<AccountService> svc, QString token) -> QCoro::Task<bool> {
            co_await svc->logout(token);
            co_return true;
        }(svc, token);
        auto bounded = awaitWithin(std::move(call), limit, std::move(abort));
        co_await std::move(bounded);
    }(std::move(svc), token, limit, std::move(abort)), lcAccount, "[account] backend sign-out");
}

std::shared_ptr<SessionScope> AccountProvider::clearSessionLocal()
{
    stopConfigStream();
    std::shared_ptr<SessionScope> ended = dropSession();
    me_.reset();
    // Nothing of this account may reach the next one.
    subscription_.reset();
    dropConfigLocal();
    if (!storage_.clear())
        qCWarning(lcAccount) << "[account] the stored session could not be removed completely";
    prefs_.remove(QString::fromLatin1(kMeCacheKey));
    forgetLocations();
    return ended;
}

// ---- profile and subscription ----

QCoro::Task<void> AccountProvider::refreshMe()
{
    if (!service_ || !scope_)
        co_return;
    Guard self(this);
    const std::weak_ptr<SessionScope> scope = scope_;
    std::shared_ptr<AccountService> svc = sessionService();
    bool rejected = false;
    try {
        std::function<QCoro::Task<MeResponse>(QString)> getting = [svc](QString token) { return svc->getMe(token); };
        QCoro::Task<MeResponse> reading = withAccessToken<MeResponse>(std::move(getting));
        MeResponse me = co_await reading;
        if (!self || !self->isCurrent(scope))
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
    if (!rejected || !self || !self->isCurrent(scope))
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
    if (!service_ || !scope_)
        co_return;
    Guard self(this);
    const std::weak_ptr<SessionScope> scope = scope_;
    std::optional<SubscriptionInfo> subscription;
    try {
        subscription = co_await getSubscription();
    } catch (const std::exception& e) {
        // A failed refresh keeps the subscription last known.
        qCInfo(lcAccount).noquote() << "AccountProvider: subscription refresh failed:" << e.what();
        co_return;
    }
    if (!self || !self->isCurrent(scope))
        co_return;
    subscription_ = std::move(subscription);
    notify();
}

// ---- the parts together ----

void AccountProvider::locationChosen()
{
    // The configuration depends on the location: the next one must not be a 304.
    dropConfigEtag();
    notify();
    if (scope_)
        detach(refreshConfig(), lcAccount, "[account] config refresh");
}

QCoro::Task<ClientConfigBlob>
AccountProvider::withConfigAccess(std::function<QCoro::Task<ClientConfigBlob>(QString accessToken)> call)
{
    QCoro::Task<ClientConfigBlob> running = withAccessToken<ClientConfigBlob>(std::move(call));
    co_return co_await running;
}

void AccountProvider::signOutAfterRejection()
{
    endSession(SessionEndReason::Backend);
}

QMetaObject::Connection AccountProvider::subscribeChanged(QObject* receiver, std::function<void()> onChange)
{
    return connect(this, &AccountProvider::changed, receiver, std::move(onChange));
}

} // namespace tarvex

#include "moc_AccountProvider.cpp"
