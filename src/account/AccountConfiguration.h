#pragma once
// The account's configuration: its cache (in memory, in its own store, with
// the entity tag) and the event stream that tells when to refresh it. A
// view that reads or refreshes the configuration needs only this part of
// the account (AccountProvider is the whole of it).

#include "account/ConfigStreamControl.h"
#include "core/Json.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace tarvex {

class AccountConfigCache;
class AccountConfigHost;
class PreferenceStore;
class SecretStore;

class AccountConfiguration {
public:
    const std::optional<Json>& config() const;
    const std::optional<QString>& configEtag() const;
    bool configLoaded() const;
    // True from load() until the stored configuration has been read.
    bool readingStoredConfig() const;
    // The event stream's control (its state and reconnect notifications).
    const ConfigStreamControl& configStream() const { return *configStream_; }

    // Never fails.
    QCoro::Task<void> refreshConfig();
    // A refresh asked for by the user: false when it could not reach the
    // configuration (network, server or sign-in failure).
    QCoro::Task<bool> syncConfig();
    void startConfigStream();
    void stopConfigStream();

protected:
    AccountConfiguration();
    virtual ~AccountConfiguration();
    Q_DISABLE_COPY_MOVE(AccountConfiguration)

    // Made once the host (the whole account) is built, since the cache and
    // the stream ask it for the session.
    void makeConfigParts(AccountConfigHost& host, PreferenceStore& prefs, SecretStore& secrets,
                         SecretStore& configStore, ConfigStreamTimings timings);
    void loadConfigCache(QFuture<void> after = QtFuture::makeReadyFuture());
    // Drops the cache of the last session before a new one loads its own.
    void resetConfigCache();
    // Forgets the configuration in memory and in its stores.
    void dropConfigLocal();
    // The next refresh must not be answered "not modified".
    void dropConfigEtag();
    // The stream and the cache call back into the host: the host destroys
    // them first thing in its own destructor, while it is still whole.
    void destroyConfigParts();

private:
    std::unique_ptr<AccountConfigCache> configCache_;
    std::unique_ptr<ConfigStreamControl> configStream_;
};

} // namespace tarvex
