// The account configuration cache and its event stream.

#include "account/AccountProvider.h"

#include "account/AccountConfigCache.h"
#include "account/ConfigStreamControl.h"
#include "account/Log.h"

namespace tarvex {

// Builds the configuration cache and the event stream, and forwards the account's configuration
// calls to them. Both get this object as their AccountConfigHost, and an event on the stream leads
// back through refreshConfig into the cache. The functions below the forwarding ones answer from
// the current session or act on it. makeConfigParts must run before the forwarding calls, since
// they dereference the two parts directly.
void AccountProvider::makeConfigParts(SecretStore& secrets, SecretStore& configStore)
{
    configCache_ = std::make_unique<AccountConfigCache>(static_cast<AccountConfigHost&>(*this), prefs_, secrets,
                                                        configStore);
    ConfigStreamTimings timings;
    timings.firstDelay = options_.streamBackoffStart;
    timings.maxDelay = options_.streamBackoffMax;
    // The same margin as the session's early token refresh, 60 seconds by default.
    timings.refreshMargin = options_.earlyRefresh;
    // Every event refreshes the configuration; the event's name does not matter.
    configStream_ = std::make_unique<ConfigStreamControl>(
        static_cast<AccountConfigHost&>(*this), [this] { detach(refreshConfig(), lcAccount, "[account] config refresh"); }, timings);
}

const std::optional<Json>& AccountProvider::config() const
{
    return configCache_->config();
}

const std::optional<QString>& AccountProvider::configEtag() const
{
    return configCache_->etag();
}

bool AccountProvider::configLoaded() const
{
    return configCache_->loaded();
}

bool AccountProvider::readingStoredConfig() const
{
    return configCache_->reading();
}

void AccountProvider::loadConfigCache()
{
    configCache_->load();
}

void AccountProvider::resetConfigCache()
{
    configCache_->reset();
}

void AccountProvider::dropConfigLocal()
{
    configCache_->clear();
}

void AccountProvider::dropConfigEtag()
{
    configCache_->dropTag();
}

// Runs the same cache refresh as syncConfig but drops its result, so it suits detach; an exception
// still passes through.
QCoro::Task<void> AccountProvider::refreshConfig()
{
    QCoro::Task<bool> refreshing = configCache_->refresh();
    co_await refreshing;
}

QCoro::Task<bool> AccountProvider::syncConfig()
{
    QCoro::Task<bool> refreshing = configCache_->refresh();
    const bool fetched = co_await refreshing;
    co_return fetched;
}

void AccountProvider::startConfigStream()
{
    configStream_->start();
}

void AccountProvider::stopConfigStream()
{
    configStream_->stop();
}

// Returns a copy, so a token held by a caller does not follow a later refresh.
std::optional<QString> AccountProvider::currentAccessToken() const
{
    if (!session_)
        return std::nullopt;
    return session_->accessToken;
}

// False without a session, true for a token already expired. With a margin of 60,000 ms, a token
// with 45 seconds left gives true and one with exactly 60 seconds left gives false.
bool AccountProvider::sessionExpiresWithin(std::chrono::milliseconds margin) const
{
    return session_ && session_->expiresAt.toMSecsSinceEpoch() < clock_.wallMs() + margin.count();
}

QCoro::Task<void> AccountProvider::refreshSessionTokens()
{
    QCoro::Task<Session> refreshing = refreshSession();
    co_await refreshing;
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

} // namespace tarvex
