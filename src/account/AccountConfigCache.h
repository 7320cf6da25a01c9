#pragma once
// The account configuration as the account state object keeps it: the last
// configuration with its entity tag, in memory and in the stores, refreshed
// from the backend with that tag so that an unchanged configuration costs a
// 304, and its policy overlay handed to the engine each time a new one arrives.
//
// The configuration carries the tunnel credentials and runs to megabytes, so
// it lives in a secret store of its own, read and written on workers
// (AccountConfigStore): load() returns at once and the stored configuration
// arrives later, before any refresh starts. An older copy in the secret store
// or, older still, in the preference store is moved there once. The tag stays
// in the preference store and is written only after its configuration.
//
// Refreshes may overlap. A result is dropped when a refresh started later has
// already finished, or when the cache was dropped, cleared or its tag dropped
// (a sign-in, a sign-out, a new location) after the refresh started, so that
// a late reply never brings back a cleared cache or an old location's
// configuration. UI thread only.

#include "account/AccountConfigStore.h"
#include "core/Json.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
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

    // `store` holds the configuration and nothing else; `secrets` may hold
    // an older copy.
    AccountConfigCache(AccountConfigHost& host, PreferenceStore& prefs, SecretStore& secrets, SecretStore& store,
                       QObject* parent = nullptr);
    ~AccountConfigCache() override;
    Q_DISABLE_COPY_MOVE(AccountConfigCache)

    // Starts reading the stored configuration on a worker (start-up), once
    // `after` has resolved (the window's first page: nothing on it needs
    // this); the tag is read at once. Notifies through the host when a
    // configuration arrives.
    void load(QFuture<void> after = QtFuture::makeReadyFuture());
    // True from load() until the stored configuration has been read.
    bool reading() const { return readFinished_.isRunning(); }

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
    QCoro::Task<void> readStored(std::optional<QString> olderCopy, bool olderInSecrets,
                                 QFuture<void> after);
    struct Write {
        quint64 number = 0;
        quint64 epoch = 0;
        std::optional<QString> etag;
        QFuture<bool> saved;
    };
    QCoro::Task<void> awaitWrite(Write write);
    void finishWrite(Write write); // a copy: it may let go of lastWrite_
    void markLoaded();
    void store(const Json& config, const std::optional<QString>& etag);
    void removeStored();
    bool superseded(quint64 epoch, quint64 sequence) const { return epoch != epoch_ || sequence < finished_; }

    AccountConfigHost& host_;
    PreferenceStore& prefs_;
    SecretStore& secrets_;
    AccountConfigStore store_;
    std::optional<Json> config_;
    std::optional<QString> etag_;
    bool loaded_ = false;
    // Bumped by reset(), dropTag() and clear(): refreshes started before are stale.
    quint64 epoch_ = 0;
    quint64 started_ = 0;   // sequence number of the last refresh started
    quint64 finished_ = 0;  // the highest sequence number whose result was taken
    quint64 writes_ = 0;          // numbers the writes
    quint64 lastTaggedWrite_ = 0; // the last write with a tag, the one whose tag is stored
    std::optional<Write> lastWrite_; // until its end has been seen to
    // The stored configuration's read, which refreshes wait for.
    QPromise<void> readDone_;
    QFuture<void> readFinished_;
    quint64 resets_ = 0;    // bumped by reset(): a configuration read from before it is not taken
};

} // namespace tarvex
