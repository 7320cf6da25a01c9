// The server list and the application-wide tunnel settings: loading with the
// migrations of older data, the merge of the account's servers, the one
// automatic connect of a run, the latency probes and the setters.
//
// The list carries the servers' pre-shared keys, so it lives in the secret
// store under `saved_configs`; the settings live in the preference store.

#include "tunnel/TunnelProvider.h"

#include "core/Async.h"
#include "core/TimeLimit.h"
#include "core/Worker.h"
#include "engine/TarvexBridge.h"
#include "platform/PreferenceStore.h"
#include "tunnel/AccountServerMerge.h"
#include "tunnel/Log.h"
#include "tunnel/ServerListModel.h"
#include "tunnel/ServerListStore.h"

#include <QCoroFuture>
#include <QPromise>

#include <algorithm>
#include <atomic>

namespace tarvex {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

void TunnelProvider::serversMoved()
{
    serverModel_->assign(ServerListModel::ConfigRows(configs(), activeIndex_, latencies_, managedKeys_, favorites_));
    Q_EMIT serversChanged();
}

void TunnelProvider::serverRowChanged(int index)
{
    if (index >= 0 && index < configCount())
        serverModel_->setRow(index, ServerListModel::ConfigRows(configs(), activeIndex_, latencies_, managedKeys_,
                                                                favorites_)
                                        .row(static_cast<std::size_t>(index)));
}

std::vector<TunnelConfig>& TunnelProvider::editConfigs()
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

QAbstractItemModel* TunnelProvider::serverModel() const
{
    return serverModel_;
}

const TunnelConfig* TunnelProvider::activeConfig() const
{
    if (activeIndex_ < 0 || activeIndex_ >= configCount())
        return nullptr;
    return &(*configs_)[static_cast<std::size_t>(activeIndex_)];
}

QString TunnelProvider::configLabel(const TunnelConfig& config)
{
    return ServerListModel::labelOf(config.server);
}

int TunnelProvider::indexOfKey(const QString& serverKey) const
{
    const std::vector<TunnelConfig>& list = configs();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].server == serverKey)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- loading ----

void TunnelProvider::loadDesktopVpnPref()
{
    desktopVpnEnabled_ = prefs_.getBool(key(kDesktopVpnKey)).value_or(true);
}

void TunnelProvider::refreshAutostart()
{
    try {
        autostartInstalled_ = TarvexBridge::isAutostartInstalled();
        // A change asked for meanwhile is shown until its answer comes.
        if (!autostartTurns_ || autostartTurns_->isFinished())
            autostart_ = autostartInstalled_;
        Q_EMIT settingsChanged();
    } catch (const std::exception& e) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] autostart query failed: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> TunnelProvider::waitForLoad()
{
    if (loading_) {
        QFuture<void> loaded = *loading_;
        co_await loaded;
    }
}

QFuture<void> TunnelProvider::whenStored() const
{
    return servers_->idle();
}

QCoro::Task<void> TunnelProvider::loadConfig()
{
    QPointer<TunnelProvider> self(this);
    QPromise<void> done;
    done.start();
    loading_ = done.future();
    struct Finish {
        QPointer<TunnelProvider> self;
        QPromise<void>& done;
        ~Finish()
        {
            if (self)
                self->loading_.reset();
            done.finish();
        }
    } finish{self, done};
    // The screens show the list as loading until it is read.
    Q_EMIT serversChanged();

    // 1-2: the settings.
    loadDesktopVpnPref();
    killSwitch_ = prefs_.getBool(key(kKillSwitchKey)).value_or(false);
    tlsFingerprintOverride_ = prefs_.getString(key(kFingerprintOverrideKey)).value_or(QString());
    disableIPv6_ = prefs_.getBool(key(kDisableIPv6Key)).value_or(true);
    systemKillSwitch_ = prefs_.getBool(key(kSystemKillSwitchKey)).value_or(false);
    dnsUpstream_ = prefs_.getString(key(kDnsUpstreamKey)).value_or(QStringLiteral("1.1.1.1:53"));
    autostart_ = prefs_.getBool(key(kAutostartKey)).value_or(false);
    autostartInstalled_ = autostart_;
    // 3: what the engine says about autostart.
    refreshAutostart();

    // 4: the stored list, read and parsed on a worker. An older client kept
    // it in the preference store: it moves to the secret store once.
    const std::optional<QString> olderCopy = prefs_.getString(key(kSavedConfigsKey));
    QFuture<ServerListStore::Loaded> reading = servers_->load(olderCopy);
    co_await reading;
    if (!self)
        co_return;
    // Taken, not copied: thousands of servers.
    ServerListStore::Loaded stored = reading.takeResult();
    if (stored.olderCopyMoved)
        prefs_.remove(key(kSavedConfigsKey));
    if (stored.unreadable) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] saved servers unreadable: " + *stored.unreadable;
        // Nothing was loaded, but nothing is loading any more either.
        loading_.reset();
        Q_EMIT serversChanged();
        co_return;
    }
    // A damaged element is skipped, so that the next write keeps the
    // servers that are still readable.
    for (const auto& [position, badKey] : stored.skipped) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] saved server " + QString::number(position)
                + " skipped: bad value" + (badKey.isEmpty() ? QString() : " at \"" + badKey + "\"");
    }
    if (stored.configs)
        configs_ = std::make_shared<std::vector<TunnelConfig>>(std::move(*stored.configs));

    // 5: favourites and the account's keys.
    const QStringList favorites = prefs_.getStringList(key(kFavoritesKey)).value_or(QStringList());
    favorites_ = QSet<QString>(favorites.begin(), favorites.end());
    const QStringList managed = prefs_.getStringList(key(kManagedKeysKey)).value_or(QStringList());
    managedKeys_ = QSet<QString>(managed.begin(), managed.end());

    // 6: the older single-server profile.
    if (configs().empty()) {
        if (std::optional<TunnelConfig> migrated = TunnelConfig::fromLegacyProfile(prefs_)) {
            editConfigs().push_back(std::move(*migrated));
            activeIndex_ = 0;
            QFuture<bool> written = persist();
            // Its pre-shared key now lives with the list in the secret store.
            const bool kept = co_await written;
            if (!self)
                co_return;
            if (kept)
                prefs_.remove(QStringLiteral("psk"));
        }
    }

    // 7: the active server.
    const int count = configCount();
    const std::optional<qint64> storedIndex = prefs_.getInt(key(kActiveIndexKey));
    if (!storedIndex || *storedIndex >= count)
        activeIndex_ = count > 0 ? 0 : -1;
    else
        activeIndex_ = static_cast<int>(*storedIndex);

    // 8
    autoConnect_ = prefs_.getBool(key(kAutoConnectKey)).value_or(false);

    // 9: an older client kept the DNS upstream per server.
    if (!prefs_.contains(key(kDnsUpstreamKey)) && !configs().empty()) {
        const TunnelConfig* source = activeConfig();
        if (!source)
            source = &configs().front();
        const QString dns = source->dnsUpstream;
        if (!dns.isEmpty() && dns != QLatin1String("1.1.1.1:53")) {
            dnsUpstream_ = dns;
            prefs_.setString(key(kDnsUpstreamKey), dns);
        }
    }

    // 10-12
    sortByFavorites();
    // Read: what the list's notification below shows is no longer loading.
    loading_.reset();
    ++listRevision_;
    Q_EMIT settingsChanged();
    serversMoved();
    // The latencies of the loaded list, a little later. A sweep started
    // meanwhile (the account's servers arrived, the user asked) over the
    // list as it is then has them fresh: a second pass would repeat it.
    const quint64 sweepsAtLoad = sweepsStarted_;
    QTimer::singleShot(timings_.pingDelayAfterLoad, this, [this, sweepsAtLoad] {
        if (sweepsStarted_ == sweepsAtLoad || sweptRevision_ != listRevision_)
            detach(pingAllServers(), lcTunnel, "[tunnel_provider] latency sweep");
    });
    pendingAutoConnect_ = autoConnect_;
}

QFuture<bool> TunnelProvider::persist()
{
    // Every change of the list is stored through here.
    ++listRevision_;
    prefs_.setInt(key(kActiveIndexKey), activeIndex_);
    // The worker serialises the list as it is now; this thread hands it over
    // without copying it (see editConfigs).
    return servers_->save(configs_);
}

void TunnelProvider::sortByFavorites()
{
    if (configs().empty() || favorites_.isEmpty())
        return;
    std::vector<TunnelConfig>& list = editConfigs();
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

// ---- changes of the list ----

QCoro::Task<void> TunnelProvider::selectConfig(int index)
{
    QPointer<TunnelProvider> self(this);
    QCoro::Task<void> loaded = waitForLoad();
    co_await loaded;
    if (!self)
        co_return;
    if (index < 0 || index >= configCount())
        co_return;
    const int was = activeIndex_;
    activeIndex_ = index;
    prefs_.setInt(key(kActiveIndexKey), index);
    // Two rows change: the one that was active and the new one.
    serverRowChanged(was);
    serverRowChanged(index);
    Q_EMIT serversChanged();
}

QCoro::Task<bool> TunnelProvider::addConfig(TunnelConfig config)
{
    QPointer<TunnelProvider> self(this);
    QCoro::Task<void> loaded = waitForLoad();
    co_await loaded;
    if (!self)
        co_return false;
    const Json added = config.toMap();
    editConfigs().push_back(std::move(config));
    if (activeIndex_ < 0)
        activeIndex_ = 0;
    QFuture<bool> written = persist();
    serversMoved();
    const bool stored = co_await written;
    if (!self || stored)
        co_return stored;
    // Not on disk: the server goes again rather than vanish at the next
    // start. The list may have changed meanwhile; the entry is the last one
    // equal to what was added (none when an account sync replaced it).
    const std::vector<TunnelConfig>& list = configs();
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i].toMap() == added) {
            removeConfigAt(static_cast<int>(i));
            break;
        }
    }
    co_return false;
}

void TunnelProvider::removeConfigAt(int index)
{
    if (index < 0 || index >= configCount())
        return;
    std::vector<TunnelConfig>& list = editConfigs();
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
    serversMoved();
}

QCoro::Task<void> TunnelProvider::resetAccountState()
{
    QPointer<TunnelProvider> self(this);
    QCoro::Task<void> loaded = waitForLoad();
    co_await loaded;
    if (!self)
        co_return;
    // The account's state ends here: a sequence begun under it starts nothing.
    noteWish(false);
    configs_ = std::make_shared<std::vector<TunnelConfig>>();
    favorites_.clear();
    managedKeys_.clear();
    latencies_.clear();
    activeIndex_ = -1;
    ++listRevision_;
    servers_->clear();
    prefs_.remove(key(kSavedConfigsKey));
    prefs_.remove(key(kActiveIndexKey));
    prefs_.remove(key(kFavoritesKey));
    prefs_.remove(key(kManagedKeysKey));
    serversMoved();
}

QCoro::Task<void> TunnelProvider::syncManagedConfigs(std::vector<TunnelConfig> incoming)
{
    QPointer<TunnelProvider> self(this);
    QCoro::Task<void> loaded = waitForLoad();
    co_await loaded;
    if (!self)
        co_return;
    AccountServerMerge merged =
        mergeAccountServers(editConfigs(), std::move(incoming), managedKeys_, activeIndex_, latencies_);
    activeIndex_ = merged.activeIndex;
    latencies_ = std::move(merged.latencies);
    std::swap(managedKeys_, merged.managedKeys);
    // The replaced servers and the account's old keys: thousands of values.
    releaseOnWorker(std::make_pair(std::move(merged.leftOver), std::move(merged.managedKeys)));

    sortByFavorites();
    // The store writes nothing when the keys are the ones it holds.
    prefs_.setStringList(key(kManagedKeysKey), merged.keys);
    persist();
    serversMoved();
    detach(pingAllServers(), lcTunnel, "[tunnel_provider] latency sweep");
}

QCoro::Task<void> TunnelProvider::tryAutoConnect()
{
    if (!pendingAutoConnect_)
        co_return;
    pendingAutoConnect_ = false;
    if (autoConnect_ && activeConfig() && state_ == TunnelState::Disconnected) {
        QCoro::Task<void> work = connect();
        co_await work;
    }
}

QCoro::Task<void> TunnelProvider::pingAllServers()
{
    QPointer<TunnelProvider> self(this);
    const LatestWins<void>::Turn turn = sweeps_.take();
    ++sweepsStarted_;
    sweptRevision_ = listRevision_;
    for (std::size_t pos = 0; self && turn.current() && pos < configs().size(); ++pos) {
        const TunnelConfig& c = configs()[pos];
        const QString serverKey = c.server;
        int latency = -1;
        try {
            QCoro::Task<ConnectionTestResult> test =
                TarvexBridge::testConnection(c.server, c.sni, c.fingerprint, ConnectionTestOptions{c.psk, c.transport});
            QCoro::Task<std::optional<ConnectionTestResult>> limited = awaitWithin(std::move(test), timings_.pingLimit);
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
        // One row changes; the rest of the list is not looked at again.
        serverRowChanged(now);
        Q_EMIT serversChanged();
    }
}

// ---- settings ----

namespace {

// The engine's answer to a setting: nullopt when it agreed, else its text
// (or the failure's text when it could not be asked).
QCoro::Task<std::optional<QString>> askEngine(QCoro::Task<std::optional<QString>> call)
{
    try {
        co_return co_await call;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
}

} // namespace

void TunnelProvider::settle(PendingChange& slot, std::optional<QString> answer)
{
    const PendingChange pending = std::move(slot);
    slot.reset();
    if (!pending)
        return;
    pending->addResult(std::move(answer));
    pending->finish();
}

QCoro::Task<std::optional<QString>> TunnelProvider::awaitTunnelTaking(PendingChange TunnelProvider::*slot)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> answer = promise->future();
    this->*slot = std::move(promise);
    // Settled by the catch-up once the tunnel is up, by a connect that ends
    // otherwise, by a later change, or by the controller's end.
    co_await answer;
    co_return answer.result();
}

QCoro::Task<std::optional<QString>> TunnelProvider::setKillSwitch(bool on)
{
    const bool old = killSwitch_;
    killSwitch_ = on;
    // A change still waiting for the tunnel is replaced by this one.
    settle(pendingKillSwitch_, std::nullopt);
    Q_EMIT settingsChanged();
    if (state_ != TunnelState::Connected) {
        // Sent with the next start, or once the tunnel being started is up.
        prefs_.setBool(key(kKillSwitchKey), on);
        if (state_ != TunnelState::Connecting)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> taking = awaitTunnelTaking(&TunnelProvider::pendingKillSwitch_);
        co_return co_await taking;
    }
    QCoro::Task<std::optional<QString>> sending = sendKillSwitch(on, old);
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> TunnelProvider::sendKillSwitch(bool on, bool old)
{
    QPointer<TunnelProvider> self(this);
    QCoro::Task<std::optional<QString>> asking = askEngine(TarvexBridge::setKillSwitch(on));
    const std::optional<QString> refusal = co_await asking;
    if (!self)
        co_return refusal;
    if (!refusal) {
        if (engineSettings_)
            engineSettings_->killSwitch = on;
        prefs_.setBool(key(kKillSwitchKey), on);
        co_return std::nullopt;
    }
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] kill switch change refused: " + *refusal;
    // A later change owns the field now.
    if (killSwitch_ == on) {
        killSwitch_ = old;
        prefs_.setBool(key(kKillSwitchKey), old);
    }
    lastError_ = *refusal;
    Q_EMIT settingsChanged();
    Q_EMIT stateChanged();
    co_return refusal;
}

QCoro::Task<std::optional<QString>> TunnelProvider::setDnsUpstream(QString text)
{
    const QString old = dnsUpstream_;
    dnsUpstream_ = text;
    settle(pendingDnsUpstream_, std::nullopt);
    Q_EMIT settingsChanged();
    if (state_ != TunnelState::Connected) {
        prefs_.setString(key(kDnsUpstreamKey), text);
        if (state_ != TunnelState::Connecting)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> taking = awaitTunnelTaking(&TunnelProvider::pendingDnsUpstream_);
        co_return co_await taking;
    }
    QCoro::Task<std::optional<QString>> sending = sendDnsUpstream(text, old);
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> TunnelProvider::sendDnsUpstream(QString text, QString old)
{
    QPointer<TunnelProvider> self(this);
    QCoro::Task<std::optional<QString>> asking = askEngine(TarvexBridge::setDnsUpstream(text));
    const std::optional<QString> refusal = co_await asking;
    if (!self)
        co_return refusal;
    if (!refusal) {
        if (engineSettings_)
            engineSettings_->dnsUpstream = text;
        prefs_.setString(key(kDnsUpstreamKey), text);
        co_return std::nullopt;
    }
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] DNS upstream change refused: " + *refusal;
    if (dnsUpstream_ == text) {
        dnsUpstream_ = old;
        prefs_.setString(key(kDnsUpstreamKey), old);
    }
    lastError_ = *refusal;
    Q_EMIT settingsChanged();
    Q_EMIT stateChanged();
    co_return refusal;
}

QCoro::Task<void> TunnelProvider::catchUpEngineSettings()
{
    QPointer<TunnelProvider> self(this);
    if (!engineSettings_ || state_ != TunnelState::Connected)
        co_return;
    const EngineSettings running = *engineSettings_;
    // The engine's answer goes to the change's maker, unless a later change
    // replaced that change meanwhile (it then has an answer of its own).
    const PendingChange killSwitchChange = pendingKillSwitch_;
    std::optional<QString> killSwitchAnswer;
    if (killSwitch_ != running.killSwitch) {
        QCoro::Task<std::optional<QString>> sending = sendKillSwitch(killSwitch_, running.killSwitch);
        killSwitchAnswer = co_await sending;
        if (!self)
            co_return;
    }
    if (pendingKillSwitch_ == killSwitchChange)
        settle(pendingKillSwitch_, killSwitchAnswer);
    if (!engineSettings_ || state_ != TunnelState::Connected)
        co_return;
    const PendingChange dnsChange = pendingDnsUpstream_;
    std::optional<QString> dnsAnswer;
    if (dnsUpstream_ != running.dnsUpstream) {
        QCoro::Task<std::optional<QString>> sending = sendDnsUpstream(dnsUpstream_, running.dnsUpstream);
        dnsAnswer = co_await sending;
        if (!self)
            co_return;
    }
    if (pendingDnsUpstream_ == dnsChange)
        settle(pendingDnsUpstream_, dnsAnswer);
}

void TunnelProvider::setDisableIPv6(bool on)
{
    disableIPv6_ = on;
    Q_EMIT settingsChanged();
    prefs_.setBool(key(kDisableIPv6Key), on);
}

void TunnelProvider::setSystemKillSwitch(bool on)
{
    systemKillSwitch_ = on;
    Q_EMIT settingsChanged();
    prefs_.setBool(key(kSystemKillSwitchKey), on);
}

void TunnelProvider::setAutoConnect(bool on)
{
    autoConnect_ = on;
    Q_EMIT settingsChanged();
    prefs_.setBool(key(kAutoConnectKey), on);
}

void TunnelProvider::setTlsFingerprintOverride(const QString& text)
{
    tlsFingerprintOverride_ = text;
    Q_EMIT settingsChanged();
    if (text.isEmpty())
        prefs_.remove(key(kFingerprintOverrideKey));
    else
        prefs_.setString(key(kFingerprintOverrideKey), text);
}

void TunnelProvider::setDesktopVpnEnabled(bool on)
{
    desktopVpnEnabled_ = on;
    Q_EMIT settingsChanged();
    prefs_.setBool(key(kDesktopVpnKey), on);
}

QCoro::Task<std::optional<QString>> TunnelProvider::setAutostart(bool on)
{
    QPointer<TunnelProvider> self(this);
    const quint64 request = ++autostartRequests_;
    autostart_ = on;
    Q_EMIT settingsChanged();

    // The install and the uninstall each run on a worker of their own, and
    // nothing would order two of them: each change waits for the one asked
    // for before it.
    const std::optional<QFuture<void>> before = autostartTurns_;
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    autostartTurns_ = turn->future();
    struct EndOfTurn {
        std::shared_ptr<QPromise<void>> turn;
        ~EndOfTurn() { turn->finish(); }
    } endOfTurn{turn};
    if (before) {
        QFuture<void> previous = *before;
        co_await previous;
    }
    // Replaced before its turn: the later change decides, and runs next.
    if (!self || request != autostartRequests_)
        co_return std::nullopt;

    std::optional<QString> error;
    try {
        QCoro::Task<std::optional<QString>> change =
            on ? TarvexBridge::installAutostart() : TarvexBridge::uninstallAutostart();
        error = co_await change;
    } catch (const std::exception& e) {
        // The engine could not be asked at all: the same as a refusal.
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return error;
    if (!error) {
        // The preference follows the system, also for a change a later one
        // replaced while it ran (the later one comes next and writes its own).
        autostartInstalled_ = on;
        prefs_.setBool(key(kAutostartKey), on);
        co_return std::nullopt;
    }
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] autostart change refused: " + *error;
    // A later change owns the switch; the system keeps what it had.
    if (request != autostartRequests_)
        co_return std::nullopt;
    autostart_ = autostartInstalled_;
    lastError_ = *error;
    Q_EMIT settingsChanged();
    Q_EMIT stateChanged();
    co_return error;
}

// ---- for QML ----

void TunnelProvider::selectServer(int index)
{
    detach(selectConfig(index), lcTunnel, "[tunnel_provider] server choice");
}

void TunnelProvider::pingServers()
{
    detach(pingAllServers(), lcTunnel, "[tunnel_provider] ping servers");
}

// A refusal of the engine shows through lastError.
void TunnelProvider::requestKillSwitch(bool on)
{
    detach(setKillSwitch(on), lcTunnel, "[tunnel_provider] kill switch change");
}

void TunnelProvider::requestDnsUpstream(const QString& text)
{
    detach(setDnsUpstream(text), lcTunnel, "[tunnel_provider] DNS upstream change");
}

void TunnelProvider::requestAutostart(bool on)
{
    detach(setAutostart(on), lcTunnel, "[tunnel_provider] autostart change");
}

QVariant TunnelProvider::latencyAt(int index) const
{
    auto it = latencies_.constFind(index);
    return it == latencies_.constEnd() ? QVariant() : QVariant(it.value());
}

QString TunnelProvider::labelAt(int index) const
{
    if (index < 0 || index >= configCount())
        return {};
    return configLabel(configs()[static_cast<std::size_t>(index)]);
}

QString TunnelProvider::activeLabel() const
{
    const TunnelConfig* active = activeConfig();
    return active ? configLabel(*active) : QString();
}

QVariantList TunnelProvider::configsList() const
{
    // What the screens show; credentials stay out of the view tree.
    QVariantList out;
    out.reserve(static_cast<qsizetype>(configCount()));
    for (const TunnelConfig& c : configs()) {
        out.push_back(QVariantMap{
            {QStringLiteral("server"), c.server},
            {QStringLiteral("label"), configLabel(c)},
            {QStringLiteral("sni"), c.sni},
            {QStringLiteral("transport"), c.transport},
            {QStringLiteral("managed"), managedKeys_.contains(c.server)},
        });
    }
    return out;
}

QVariantMap TunnelProvider::latenciesMap() const
{
    QVariantMap out;
    for (auto it = latencies_.constBegin(); it != latencies_.constEnd(); ++it)
        out.insert(QString::number(it.key()), it.value());
    return out;
}

} // namespace tarvex
