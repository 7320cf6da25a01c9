/*
 * Carries the account's configuration into the tunnel's managed server list. Changes in the
 * account, in the server list and the start itself lead to applyIfReady, which weighs the
 * configuration against the list and hands it to apply when a sync is needed. Refreshes of the
 * configuration run beside this, asked for by a timer, by the start, on resume and when no
 * configuration is held. One sync and one refresh run at a time, and a change that arrives during
 * a sync is picked up by the look that follows it.
 */
#include "account/AccountConfigBinder.h"

#include "account/AccountProvider.h"
#include "account/ConfigNodes.h"
#include "account/Log.h"
#include "core/Async.h"
#include "tunnel/TunnelProvider.h"

#include <QCoroTask>
#include <QPointer>

namespace tarvex {

AccountConfigBinder::AccountConfigBinder(AccountProvider& account, TunnelProvider& tunnel, AppLifecycle& lifecycle,
                                         Timings timings, QObject* parent)
    : QObject(parent), account_(account), tunnel_(tunnel), lifecycle_(lifecycle)
{
    lastListRevision_ = tunnel_.listRevision();
    connect(&account_, &AccountProvider::changed, this, &AccountConfigBinder::applyIfReady);
    connect(&tunnel_, &TunnelProvider::serversChanged, this, &AccountConfigBinder::onTunnelChanged);
    connect(&lifecycle_, &AppLifecycle::stateChanged, this, &AccountConfigBinder::onLifecycle);
    connect(&refreshTimer_, &QTimer::timeout, this, &AccountConfigBinder::startRefresh);
    refreshTimer_.start(timings.refreshPeriod);
    // The zero timer fires from the event loop, so a hold set before then keeps afterFirstFrame
    // from starting; start() must then be called to release it.
    QTimer::singleShot(0, this, &AccountConfigBinder::afterFirstFrame);
}

AccountConfigBinder::~AccountConfigBinder()
{
    refreshTimer_.stop();
    account_.stopConfigStream();
}

void AccountConfigBinder::afterFirstFrame()
{
    if (!held_)
        start();
}

void AccountConfigBinder::start()
{
    held_ = false;
    if (started_)
        return;
    // Set before applyIfReady, which returns at once while this is false.
    started_ = true;
    applyIfReady();
    startRefresh();
    account_.startConfigStream();
}

void AccountConfigBinder::onTunnelChanged()
{
    // Statistics, latencies and state changes leave the list alone: nothing to look at.
    if (tunnel_.listRevision() == lastListRevision_)
        return;
    lastListRevision_ = tunnel_.listRevision();
    applyIfReady();
}

void AccountConfigBinder::applyIfReady()
{
    // Nothing is converted before the start: the first look comes with it.
    if (applying_ || !started_)
        return;
    const std::optional<Json>& config = account_.config();
    if (!config) {
        startRefresh();
        return;
    }
    // A configuration under the tag of the last look is that one again.
    const std::optional<QString>& etag = account_.configEtag();
    std::vector<TunnelConfig> converted;
    bool fresh = false;
    // With tag "a" seen twice, the second look reuses the stored servers and key; a different tag,
    // or none, converts again.
    if (!look_ || !etag || look_->etag != *etag) {
        look_.reset();
        try {
            converted = toTunnelConfigs(*config);
        } catch (const std::exception& e) {
            qCWarning(lcAccount).noquote() << "[account] config binder: unusable configuration:" << e.what();
            return;
        }
        fresh = true;
        Look look{etag.value_or(QString()), configChangeKey(*config), {}};
        look.servers.reserve(static_cast<qsizetype>(converted.size()));
        for (const TunnelConfig& c : converted)
            look.servers.push_back(c.server);
        look_ = std::move(look);
    }
    // A copy, because look_ may be reset below while the key is still needed for apply.
    const QString key = look_->key;
    const bool needed = configsNeedApply(look_->servers, key, lastKey_, tunnel_.configs(),
                                         [this](const QString& server) { return tunnel_.isManaged(server); });
    if (!etag)
        look_.reset(); // kept only under a tag
    if (!needed)
        return;
    // A look taken from the cache holds only server names and the key, so converted is still empty
    // here; without this step the sync would get an empty list.
    if (!fresh) {
        try {
            converted = toTunnelConfigs(*config);
        } catch (const std::exception& e) {
            qCWarning(lcAccount).noquote() << "[account] config binder: unusable configuration:" << e.what();
            return;
        }
    }
    // Set before apply begins, since signals raised by the sync can lead back into applyIfReady.
    applying_ = true;
    detach(apply(std::move(converted), key), lcAccount, "[account] config binder: apply");
}

QCoro::Task<void> AccountConfigBinder::apply(std::vector<TunnelConfig> converted, QString key)
{
    // The binder may be destroyed while the sync is awaited, so members are touched afterwards
    // only if self still holds.
    QPointer<AccountConfigBinder> self(this);
    TunnelProvider& tunnel = tunnel_;
    try {
        QCoro::Task<void> syncing = tunnel.syncManagedConfigs(std::move(converted));
        co_await syncing;
    } catch (const std::exception& e) {
        // lastKey_ keeps its old value and no new look follows at once; the next signal brings
        // one.
        qCWarning(lcAccount).noquote() << "[account] config binder: sync failed:" << e.what();
        if (self)
            self->applying_ = false;
        co_return;
    }
    if (!self)
        co_return;
    // Recorded only after a successful sync, as later looks compare against it.
    lastKey_ = key;
    lastListRevision_ = tunnel.listRevision();
    detach(tunnel.tryAutoConnect(), lcAccount, "[account] config binder: automatic connect");
    // Cleared before the last look, which would otherwise return immediately.
    applying_ = false;
    Q_EMIT applied();
    // What changed while the sync ran was not looked at.
    applyIfReady();
}

void AccountConfigBinder::startRefresh()
{
    if (refreshInFlight_)
        return;
    refreshInFlight_ = true;
    // The binder and account are passed as parameters, not captured: a coroutine keeps its
    // parameters in its frame, while captures would vanish with the temporary lambda.
    detach([](QPointer<AccountConfigBinder> self, AccountProvider& account) -> QCoro::Task<void> {
        QCoro::Task<void> refreshing = account.refreshConfig();
        co_await refreshing;
        if (self)
            self->refreshInFlight_ = false;
    }(QPointer<AccountConfigBinder>(this), account_), lcAccount, "[account] config binder: refresh");
}

// Resuming refreshes and reopens the stream even before start(), though applying still waits for
// it. Pausing stops the stream but not the refresh timer.
void AccountConfigBinder::onLifecycle(AppLifecycle::State state)
{
    switch (state) {
    case AppLifecycle::State::Resumed:
        startRefresh();
        detach(account_.refreshMe(), lcAccount, "[account] profile reload");
        detach(account_.refreshSubscription(), lcAccount, "[account] subscription reload");
        account_.startConfigStream();
        break;
    case AppLifecycle::State::Paused:
        account_.stopConfigStream();
        break;
    case AppLifecycle::State::Inactive:
    case AppLifecycle::State::Hidden:
        break;
    }
}

} // namespace tarvex

#include "moc_AccountConfigBinder.cpp"
