// The account configuration cache and its event stream.

#include "account/AccountConfiguration.h"

#include "account/AccountConfigCache.h"
#include "account/Log.h"
#include "core/Async.h"

namespace tarvex {

// Both parts stay null until makeConfigParts() runs, and the methods below use them without a
// check, so none of them may be called before it.
AccountConfiguration::AccountConfiguration() = default;

AccountConfiguration::~AccountConfiguration()
{
    // Changes nothing when the host's destructor has already called it, since both pointers are
    // null by then.
    destroyConfigParts();
}

void AccountConfiguration::destroyConfigParts()
{
    // The stream goes before the cache: its last event may still ask for a refresh.
    configStream_.reset();
    configCache_.reset();
}

void AccountConfiguration::makeConfigParts(AccountConfigHost& host, PreferenceStore& prefs, SecretStore& secrets,
                                           SecretStore& configStore, ConfigStreamTimings timings)
{
    configCache_ = std::make_unique<AccountConfigCache>(host, prefs, secrets, configStore);
    // Every event refreshes the configuration; the event's name does not matter.
    configStream_ = std::make_unique<ConfigStreamControl>(
        host, [this] { detach(refreshConfig(), lcAccount, "[account] config refresh"); }, timings);
}

const std::optional<Json>& AccountConfiguration::config() const
{
    return configCache_->config();
}

const std::optional<QString>& AccountConfiguration::configEtag() const
{
    return configCache_->etag();
}

bool AccountConfiguration::configLoaded() const
{
    return configCache_->loaded();
}

bool AccountConfiguration::readingStoredConfig() const
{
    return configCache_->reading();
}

void AccountConfiguration::loadConfigCache(QFuture<void> after)
{
    configCache_->load(std::move(after));
}

void AccountConfiguration::resetConfigCache()
{
    configCache_->reset();
}

void AccountConfiguration::dropConfigLocal()
{
    configCache_->clear();
}

void AccountConfiguration::dropConfigEtag()
{
    configCache_->dropTag();
}

// The outcome is dropped on purpose: the cache logs a failed request and keeps the last good
// configuration, so a detached caller has nothing to handle.
QCoro::Task<void> AccountConfiguration::refreshConfig()
{
    QCoro::Task<bool> refreshing = configCache_->refresh();
    co_await refreshing;
}

QCoro::Task<bool> AccountConfiguration::syncConfig()
{
    QCoro::Task<bool> refreshing = configCache_->refresh();
    // False only when the request itself threw. A refresh without a session, or a good reply
    // dropped because a later refresh had already finished, still gives true, so true does not
    // promise a new configuration.
    const bool fetched = co_await refreshing;
    co_return fetched;
}

void AccountConfiguration::startConfigStream()
{
    configStream_->start();
}

void AccountConfiguration::stopConfigStream()
{
    configStream_->stop();
}

} // namespace tarvex
