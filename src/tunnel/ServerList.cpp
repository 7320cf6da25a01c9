#include "tunnel/ServerList.h"

#include "core/TimeLimit.h"
#include "core/Worker.h"
#include "engine/TarvexBridge.h"
#include "platform/PreferenceStore.h"
#include "tunnel/AccountServerMerge.h"
#include "tunnel/Log.h"
#include "tunnel/ServerListStore.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>

namespace tarvex {

namespace {

QString prefKey(const char* name)
{
    return QString::fromLatin1(name);
}

// Finishes the promise once; it is let go of first, so that what waited for
// it finds it gone.
void finishOnce(std::shared_ptr<QPromise<void>>& promise)
{
    if (const std::shared_ptr<QPromise<void>> held = std::move(promise))
        held->finish();
}

} // namespace

ServerList::ServerList(PreferenceStore& prefs, SecretStore& store, std::chrono::milliseconds pingLimit,
                       QObject* parent)
    : QObject(parent), prefs_(prefs), store_(std::make_unique<ServerListStore>(store)), pingLimit_(pingLimit)
{
}

ServerList::~ServerList() = default;

const TunnelConfig* ServerList::active() const
{
    if (loading_ && ahead_)
        return &*ahead_;
    if (activeIndex_ < 0 || activeIndex_ >= count())
        return nullptr;
    return &(*configs_)[static_cast<std::size_t>(activeIndex_)];
}

QString ServerList::labelOf(const QString& server)
{
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    return colon < 0 ? server : server.left(colon);
}

std::vector<TunnelConfig>& ServerList::edit()
{
    // The store's worker may still be serialising the list it was handed:
    // a change then works on a copy, so that the worker reads a list nobody
    // changes. Once the worker has let go, the list is changed in place; the
    // fence pairs with the release of its reference.
    if (configs_.use_count() > 1)
        configs_ = std::make_shared<std::vector<TunnelConfig>>(*configs_);
    else
        std::atomic_thread_fence(std::memory_order_acquire);
    return *configs_;
}

int ServerList::indexOfKey(const QString& serverKey) const
{
    const std::vector<TunnelConfig>& list = configs();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].server == serverKey)
            return static_cast<int>(i);
    }
    return -1;
}

QFuture<void> ServerList::whenStored() const
{
    return store_->idle();
}

QFuture<bool> ServerList::persist()
{
    // Every change of the list is stored through here.
    ++revision_;
    prefs_.setInt(prefKey(kActiveIndexKey), activeIndex_);
    // The worker serialises the list as it is now; this thread hands it over
    // without copying it (see edit()).
    return store_->save(configs_, activeIndex_);
}

// ---- loading ----

void ServerList::beginLoad()
{
    loadEnd_ = std::make_shared<QPromise<void>>();
    loadEnd_->start();
    loading_ = loadEnd_->future();
    aheadRead_ = std::make_shared<QPromise<void>>();
    aheadRead_->start();
    // The screens show the list as loading until it is read.
    Q_EMIT changed();
}

void ServerList::endLoad(bool quietly)
{
    if (!loading_)
        return;
    loading_.reset();
    ahead_.reset();
    // The changes waiting for the load resume from the event loop, after
    // whatever the caller still does now.
    finishOnce(loadEnd_);
    finishOnce(aheadRead_);
    if (!quietly)
        Q_EMIT changed();
}

QCoro::Task<void> ServerList::loaded()
{
    if (loading_) {
        QFuture<void> done = *loading_;
        co_await done;
    }
}

void ServerList::setActiveStore(SecretStore* store)
{
    store_->setActiveStore(store);
}

QFuture<void> ServerList::activeRead() const
{
    if (aheadRead_)
        return aheadRead_->future();
    return QtFuture::makeReadyFuture();
}

QCoro::Task<bool> ServerList::read(QFuture<void> listAfter)
{
    QPointer<ServerList> self(this);
    // Read and parsed on a worker. An older client kept the list in the
    // preference store: it moves to the secret store once.
    const std::optional<QString> olderCopy = prefs_.getString(prefKey(kSavedConfigsKey));
    // The stored active entry comes first, for the screens to show at once:
    // from its small copy, else from the list's text before the rest is parsed.
    const std::optional<qint64> activeStored = prefs_.getInt(prefKey(kActiveIndexKey));
    const int aheadIndex = activeStored ? int(std::clamp<qint64>(*activeStored, -1, INT_MAX)) : 0;
    QFuture<std::optional<TunnelConfig>> early = store_->readActive(aheadIndex);
    co_await QFuture<void>(early);
    if (!self)
        co_return false;
    bool found = false;
    if (loading_ && early.resultCount() > 0) {
        if (std::optional<TunnelConfig> copy = early.takeResult()) {
            ahead_ = std::move(copy);
            found = true;
            finishOnce(aheadRead_);
            Q_EMIT changed();
        }
    }
    // Nothing the first frame shows needs the rest.
    if (found) {
        co_await listAfter;
        if (!self)
            co_return false;
    }
    ServerListStore::Loading reading = store_->load(olderCopy, found ? -1 : aheadIndex);
    QFuture<std::optional<TunnelConfig>> ahead = reading.ahead;
    co_await QFuture<void>(ahead);
    if (!self)
        co_return false;
    if (loading_ && ahead.resultCount() > 0) {
        if (std::optional<TunnelConfig> inList = ahead.takeResult()) {
            ahead_ = std::move(inList);
            Q_EMIT changed();
        }
    }
    finishOnce(aheadRead_);
    // Awaited without its result: a copy of thousands of servers, thrown away.
    QFuture<ServerListStore::Loaded> all = reading.all;
    co_await QFuture<void>(all);
    if (!self)
        co_return false;
    // Taken, not copied: thousands of servers.
    ServerListStore::Loaded stored = all.takeResult();
    if (stored.olderCopyMoved)
        prefs_.remove(prefKey(kSavedConfigsKey));
    if (stored.unreadable) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] saved servers unreadable: " + *stored.unreadable;
        // Nothing was loaded, but nothing is loading any more either.
        endLoad();
        co_return false;
    }
    // A damaged element is skipped, so that the next write keeps the
    // servers that are still readable.
    for (const auto& [position, badKey] : stored.skipped) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] saved server " + QString::number(position)
                + " skipped: bad value" + (badKey.isEmpty() ? QString() : " at \"" + badKey + "\"");
    }
    if (stored.configs)
        configs_ = std::make_shared<std::vector<TunnelConfig>>(std::move(*stored.configs));

    const QStringList favorites = prefs_.getStringList(prefKey(kFavoritesKey)).value_or(QStringList());
    favorites_ = QSet<QString>(favorites.begin(), favorites.end());
    const QStringList managed = prefs_.getStringList(prefKey(kManagedKeysKey)).value_or(QStringList());
    managedKeys_ = QSet<QString>(managed.begin(), managed.end());

    // An older client's single-server profile moves into the list once, and
    // its whole entry leaves the clear preference file (a user id is half a
    // tunnel credential). One left behind by an earlier move goes as well:
    // after a sign-out emptied the list it would come back at every start.
    bool legacyDone = true;
    if (configs().empty()) {
        if (std::optional<TunnelConfig> migrated = TunnelConfig::fromLegacyProfile(prefs_)) {
            edit().push_back(std::move(*migrated));
            activeIndex_ = 0;
            QFuture<bool> written = persist();
            const bool kept = co_await written;
            if (!self)
                co_return false;
            // Not stored: the entry stays for the next start's attempt.
            legacyDone = kept;
        }
    }
    if (legacyDone) {
        for (const QString& key : TunnelConfig::legacyProfileKeys())
            if (prefs_.contains(key))
                prefs_.remove(key);
    }

    const int n = count();
    const std::optional<qint64> storedIndex = prefs_.getInt(prefKey(kActiveIndexKey));
    if (!storedIndex || *storedIndex >= n)
        activeIndex_ = n > 0 ? 0 : -1;
    else
        activeIndex_ = static_cast<int>(*storedIndex);

    sortByFavorites();
    ++revision_;
    // The list itself names the active server from here.
    ahead_.reset();
    co_return true;
}

void ServerList::sweepAfter(std::chrono::milliseconds delay)
{
    // A sweep started meanwhile (the account's servers arrived, the user
    // asked) over the list as it is then has the latencies fresh: a second
    // pass would repeat it.
    const quint64 sweepsBefore = sweepsStarted_;
    QTimer::singleShot(delay, this, [this, sweepsBefore] {
        if (sweepsStarted_ == sweepsBefore || sweptRevision_ != revision_)
            detach(sweep(), lcTunnel, "[tunnel_provider] latency sweep");
    });
}

void ServerList::sortByFavorites()
{
    if (configs().empty() || favorites_.isEmpty())
        return;
    std::vector<TunnelConfig>& list = edit();
    std::vector<int> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_partition(order.begin(), order.end(), [this, &list](int i) {
        return favorites_.contains(list[static_cast<std::size_t>(i)].server);
    });
    std::vector<TunnelConfig> sorted;
    sorted.reserve(list.size());
    QMap<int, int> latencies;
    int active = activeIndex_;
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
        const int from = order[pos];
        sorted.push_back(std::move(list[static_cast<std::size_t>(from)]));
        if (from == activeIndex_)
            active = static_cast<int>(pos);
        if (auto it = latencies_.constFind(from); it != latencies_.constEnd())
            latencies.insert(static_cast<int>(pos), it.value());
    }
    list = std::move(sorted);
    activeIndex_ = active;
    latencies_ = std::move(latencies);
}

// ---- changes ----

QCoro::Task<void> ServerList::select(int index)
{
    QPointer<ServerList> self(this);
    QCoro::Task<void> waiting = loaded();
    co_await waiting;
    if (!self || index < 0 || index >= count())
        co_return;
    activeIndex_ = index;
    prefs_.setInt(prefKey(kActiveIndexKey), index);
    // The list stays as stored; the next start's first frame shows this one.
    store_->saveActive((*configs_)[static_cast<std::size_t>(index)], index);
    Q_EMIT changed();
}

QCoro::Task<bool> ServerList::add(TunnelConfig config)
{
    QPointer<ServerList> self(this);
    QCoro::Task<void> waiting = loaded();
    co_await waiting;
    if (!self)
        co_return false;
    const Json added = config.toMap();
    edit().push_back(std::move(config));
    if (activeIndex_ < 0)
        activeIndex_ = 0;
    QFuture<bool> written = persist();
    Q_EMIT changed();
    const bool stored = co_await written;
    if (!self || stored)
        co_return stored;
    // Not on disk: the server goes again rather than vanish at the next
    // start. The list may have changed meanwhile; the entry is the last one
    // equal to what was added (none when an account sync replaced it).
    const std::vector<TunnelConfig>& list = configs();
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i].toMap() == added) {
            removeAt(static_cast<int>(i));
            break;
        }
    }
    co_return false;
}

void ServerList::removeAt(int index)
{
    if (index < 0 || index >= count())
        return;
    std::vector<TunnelConfig>& list = edit();
    list.erase(list.begin() + index);
    QMap<int, int> latencies;
    for (auto it = latencies_.constBegin(); it != latencies_.constEnd(); ++it) {
        if (it.key() != index)
            latencies.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
    }
    latencies_ = std::move(latencies);
    if (activeIndex_ > index)
        --activeIndex_;
    else if (activeIndex_ == index)
        activeIndex_ = list.empty() ? -1 : 0;
    persist();
    Q_EMIT changed();
}

void ServerList::clear()
{
    configs_ = std::make_shared<std::vector<TunnelConfig>>();
    favorites_.clear();
    managedKeys_.clear();
    latencies_.clear();
    activeIndex_ = -1;
    ++revision_;
    store_->clear();
    prefs_.remove(prefKey(kSavedConfigsKey));
    prefs_.remove(prefKey(kActiveIndexKey));
    prefs_.remove(prefKey(kFavoritesKey));
    prefs_.remove(prefKey(kManagedKeysKey));
    Q_EMIT changed();
}

QCoro::Task<void> ServerList::merge(std::vector<TunnelConfig> incoming)
{
    QPointer<ServerList> self(this);
    QCoro::Task<void> waiting = loaded();
    co_await waiting;
    if (!self)
        co_return;
    AccountServerMerge merged =
        mergeAccountServers(edit(), std::move(incoming), managedKeys_, activeIndex_, latencies_);
    activeIndex_ = merged.activeIndex;
    latencies_ = std::move(merged.latencies);
    std::swap(managedKeys_, merged.managedKeys);
    // The replaced servers and the account's old keys: thousands of values.
    releaseOnWorker(std::make_pair(std::move(merged.leftOver), std::move(merged.managedKeys)));

    sortByFavorites();
    // The store writes nothing when the keys are the ones it holds.
    prefs_.setStringList(prefKey(kManagedKeysKey), merged.keys);
    persist();
    Q_EMIT changed();
    detach(sweep(), lcTunnel, "[tunnel_provider] latency sweep");
}

// ---- latencies ----

QCoro::Task<void> ServerList::sweep()
{
    QPointer<ServerList> self(this);
    const LatestWins<void>::Turn turn = sweeps_.take();
    ++sweepsStarted_;
    sweptRevision_ = revision_;
    for (std::size_t pos = 0; self && turn.current() && pos < configs().size(); ++pos) {
        const TunnelConfig& c = configs()[pos];
        const QString serverKey = c.server;
        int latency = -1;
        try {
            QCoro::Task<ConnectionTestResult> test =
                TarvexBridge::testConnection(c.server, c.sni, c.fingerprint, ConnectionTestOptions{c.psk, c.transport});
            QCoro::Task<std::optional<ConnectionTestResult>> limited = awaitWithin(std::move(test), pingLimit_);
            std::optional<ConnectionTestResult> result = co_await limited;
            if (!result)
                result = ConnectionTestResult{-1, QStringLiteral("timeout")};
            latency = result->error && !result->error->isEmpty() ? -1 : result->latencyMs;
        } catch (const std::exception& e) {
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] ping server " + QString::number(pos)
                    + " failed: " + QString::fromUtf8(e.what());
            latency = -1;
        }
        if (!self)
            co_return;
        // The list may have changed while the probe ran: the result belongs
        // to the server it measured, wherever that is now.
        const int now = pos < configs().size() && configs()[pos].server == serverKey ? static_cast<int>(pos)
                                                                                     : indexOfKey(serverKey);
        if (now < 0)
            continue;
        latencies_.insert(now, latency);
        Q_EMIT changed();
    }
}

} // namespace tarvex

#include "moc_ServerList.cpp"
