#pragma once
// The server list: the configurations in their order, which one is active,
// their measured latencies, the favourites (sorted first) and which servers
// came from the account. A server is known by its key, the `server` text of
// its configuration.
//
// The list carries the servers' pre-shared keys, so it is stored in a secret
// store of its own (ServerListStore, on workers); the active index, the
// favourites and the account's keys live in the preference store.
//
// While the stored list is read, the list is empty and every change asked for
// waits for the read to end; the active server is known (active()) as soon as
// its entry has been found, before thousands of others are parsed. Otherwise
// each change is made (and shown) by the time its task is first suspended.
//
// UI thread only.

#include "core/Async.h"
#include "engine/TunnelConfig.h"

#include <QCoroTask>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tarvex {

class PreferenceStore;
class SecretStore;
class ServerListStore;

class ServerList final : public QObject {
    Q_OBJECT

public:
    // Preference and secret-store keys.
    static constexpr const char* kSavedConfigsKey = "saved_configs";
    static constexpr const char* kActiveIndexKey = "active_config_index";
    static constexpr const char* kFavoritesKey = "favorite_configs";
    static constexpr const char* kManagedKeysKey = "managed_config_keys";

    // `store` keeps the list and is used by nothing else (its calls run on
    // workers). A probe of one server is given up on after `pingLimit`.
    ServerList(PreferenceStore& prefs, SecretStore& store, std::chrono::milliseconds pingLimit,
               QObject* parent = nullptr);
    // Waits for the list's writes still running.
    ~ServerList() override;
    Q_DISABLE_COPY_MOVE(ServerList)

    const std::vector<TunnelConfig>& configs() const { return *configs_; }
    int count() const { return static_cast<int>(configs_->size()); }
    int activeIndex() const { return activeIndex_; }
    // The active configuration, when the index names one; while the stored
    // list is read, the stored active entry once it has been found.
    const TunnelConfig* active() const;
    // Position to latency in milliseconds; -1 for a failed probe.
    const QMap<int, int>& latencies() const { return latencies_; }
    bool isManaged(const QString& serverKey) const { return managedKeys_.contains(serverKey); }
    // See TunnelProvider::listRevision.
    quint64 revision() const { return revision_; }
    // The server text up to its first colon.
    static QString labelOf(const QString& server);

    // Where the active server's copy is kept (see ServerListStore::setActiveStore).
    void setActiveStore(SecretStore* store);

    // ---- loading ----
    bool loading() const { return loading_.has_value(); }
    // From here the list reads as loading, and changes of it wait.
    void beginLoad();
    // Reads the stored list, the favourites, the account's keys and the
    // active index, with the move of older clients' data; the list is then
    // in the favourites' order. False when the stored list is unreadable:
    // the load has ended then, with nothing read.
    // The list itself is read once `listAfter` has resolved (the window's
    // first page) when the active entry's copy was found first; without a
    // copy it is read at once, as the active entry is in it.
    QCoro::Task<bool> read(QFuture<void> listAfter = QtFuture::makeReadyFuture());
    // The load is over: changes asked for meanwhile go ahead. Notifies
    // unless `quietly`.
    void endLoad(bool quietly = false);
    // Resolves once the load under way, if any, has ended.
    QCoro::Task<void> loaded();
    // Resolves once the load under way, if any, has looked for the stored
    // active entry (active() then has it when it was found): what a
    // screen's first frame needs, long before the whole list is read.
    QFuture<void> activeRead() const;
    // A sweep of the latencies after `delay`, unless one over the list as it
    // is then has started meanwhile.
    void sweepAfter(std::chrono::milliseconds delay);

    // ---- changes ----
    QCoro::Task<void> select(int index);
    // Appends a server; true once the list holding it is stored. A list
    // that could not be stored takes the server out again, so that what the
    // list shows is what the next start finds.
    QCoro::Task<bool> add(TunnelConfig config);
    // Merges the account's servers (see AccountServerMerge), then sweeps.
    QCoro::Task<void> merge(std::vector<TunnelConfig> incoming);
    // Empties the list and forgets the favourites and the account's keys.
    // Call once loaded() has resolved.
    void clear();
    // Resolves once every change of the list asked for so far is stored.
    QFuture<void> whenStored() const;

    // Probes every server in turn and keeps the latencies. A newer sweep
    // replaces the one under way (the list it walks may have been replaced
    // too), so two never run side by side.
    QCoro::Task<void> sweep();

Q_SIGNALS:
    // The list, the active index or a latency.
    void changed();

private:
    // The list, to be changed (see configs_).
    std::vector<TunnelConfig>& edit();
    // Stores the list and the active index.
    QFuture<bool> persist();
    // Takes the server at `index` out of the list, with its latency, and
    // stores the list.
    void removeAt(int index);
    void sortByFavorites();
    int indexOfKey(const QString& key) const;

    PreferenceStore& prefs_;
    std::unique_ptr<ServerListStore> store_;
    std::chrono::milliseconds pingLimit_;

    // Never null. Each change of the list is stored by handing this list to
    // the store's worker, which serialises it while this thread goes on; a
    // change made before the worker has let go of it copies it first
    // (edit()), so the worker always writes one consistent list.
    std::shared_ptr<std::vector<TunnelConfig>> configs_ = std::make_shared<std::vector<TunnelConfig>>();
    int activeIndex_ = -1;
    QMap<int, int> latencies_;
    QSet<QString> favorites_;
    QSet<QString> managedKeys_;
    quint64 revision_ = 0;

    // Set while the load runs; what changes asked for meanwhile wait for.
    std::optional<QFuture<void>> loading_;
    std::shared_ptr<QPromise<void>> loadEnd_;
    // While loading: the stored active entry, read ahead of the list, and
    // the promise of activeRead().
    std::optional<TunnelConfig> ahead_;
    std::shared_ptr<QPromise<void>> aheadRead_;

    LatestWins<void> sweeps_;
    // Sweeps started so far, and the list revision the newest one began on.
    quint64 sweepsStarted_ = 0;
    quint64 sweptRevision_ = 0;
};

} // namespace tarvex
