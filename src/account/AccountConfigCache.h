#pragma once
// The account configuration as the account state object keeps it: the last
// configuration with its entity tag, in memory and in the stores, refreshed
// from the backend with that tag so that an unchanged configuration costs a
// 304, and its policy overlay handed to the engine each time a new one arrives.
//
// The configuration carries the tunnel credentials, so it lives in the secret
// store; an older copy in the preference store is moved there once. The tag
// stays in the preference store.
//
// Refreshes may overlap. A result is dropped when a refresh started later has
// already finished, or when the cache was dropped, cleared or its tag dropped
// (a sign-in, a sign-out, a new location) after the refresh started, so that
// a late reply never brings back a cleared cache or an old location's
// configuration. UI thread only.

#include "core/Json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvex {

class AccountConfigHost;
class PreferenceStore;
class SecretStore;

class AccountConfigCache final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCacheKey = "tarvex.account.config_cache";
    static constexpr const char* kEtagKey = "tarvex.account.config_etag";

    AccountConfigCache(AccountConfigHost& host, PreferenceStore& prefs, SecretStore& secrets,
                       QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AccountConfigCache)

    // Reads the stored configuration and tag (start-up). Does not notify.
    void load();

    const std::optional<Json>& config() const { return config_; }
    const std::optional<QString>& etag() const { return etag_; }
    // False until the first refresh attempt ends; false again after clear().
    bool loaded() const { return loaded_; }

    // Never fails: false when the request failed (the last good
    // configuration stays), true otherwise. Notifies through the host when
    // something changed.
    QCoro::Task<bool> refresh();
    // Drops the configuration and its tag, in memory and in the stores
    // (every sign-in does this before its first refresh).
    void reset();
    // Drops only the tag, so that the next refresh cannot be answered 304
    // (a new location selection).
    void dropTag();
    // The local sign-out: reset() and `loaded` false again.
    void clear();

private:
    void markLoaded();
    void store(const Json& config, const std::optional<QString>& etag);
    void removeStored();
    bool superseded(quint64 epoch, quint64 sequence) const { return epoch != epoch_ || sequence < finished_; }

    AccountConfigHost& host_;
    PreferenceStore& prefs_;
    SecretStore& secrets_;
    std::optional<Json> config_;
    std::optional<QString> etag_;
    bool loaded_ = false;
    // Bumped by reset(), dropTag() and clear(): refreshes started before are stale.
    quint64 epoch_ = 0;
    quint64 started_ = 0;   // sequence number of the last refresh started
    quint64 finished_ = 0;  // the highest sequence number whose result was taken
};

} // namespace tarvex
