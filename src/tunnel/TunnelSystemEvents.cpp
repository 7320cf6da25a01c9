// Sleep, wake and network loss: the subscription to the system events, the
// recovery after a wake (tunnel down, network repair, tunnel up again) and
// the connectivity monitor that probes name resolution while connected.

#include "tunnel/TunnelProvider.h"

#include "core/Async.h"
#include "core/TimeLimit.h"
#include "engine/TarvexBridge.h"
#include "platform/NameResolver.h"
#include "tunnel/Log.h"
#include "tunnel/SystemEventService.h"

namespace tarvex {

void TunnelProvider::bindSystemEvents()
{
    bindSystemEvents(SystemEventService::instance());
}

void TunnelProvider::bindSystemEvents(SystemEventService& events)
{
    if (systemEventsSubscription_)
        QObject::disconnect(systemEventsSubscription_);
    systemEventsSubscription_ =
        QObject::connect(&events, &SystemEventService::event, this, &TunnelProvider::onSystemEvent);
}

void TunnelProvider::onSystemEvent(SystemEvent event)
{
    switch (event) {
    case SystemEvent::Wake:
        detach(handleWake(QStringLiteral("wake")), lcTunnel, "[tunnel_provider] wake recovery");
        break;
    case SystemEvent::Foreground:
        if (state_ == TunnelState::Connecting)
            detach(handleWake(QStringLiteral("foreground")), lcTunnel, "[tunnel_provider] wake recovery");
        break;
    case SystemEvent::WillSleep:
        stopConnectivityMonitor();
        break;
    }
}

QCoro::Task<void> TunnelProvider::handleWake(QString reason)
{
    if (recoveringFromWake_)
        co_return;
    QPointer<TunnelProvider> self(this);
    recoveringFromWake_ = true;
    // What the user wanted when the machine woke: a stop of theirs, or a
    // sign-out, while the recovery runs means the tunnel stays down.
    const Wish begun = wish();
    try {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] system " + reason + " — recovering tunnel";
        const bool wasUp = state_ == TunnelState::Connected || state_ == TunnelState::Connecting;
        // One call of the tunnel's lane: behind a connect under way, and a
        // connect asked for meanwhile starts after the repair.
        std::function<QCoro::Task<void>()> work = [this, wasUp, begun] { return recover(wasUp, begun); };
        QCoro::Task<void> recovering = inLife(LifeCall::Wake, nullptr, std::move(work));
        co_await recovering;
    } catch (const std::exception& e) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] wake recovery failed: " + QString::fromUtf8(e.what());
    }
    if (self)
        recoveringFromWake_ = false;
}

QCoro::Task<void> TunnelProvider::recover(bool wasUp, Wish begun)
{
    QPointer<TunnelProvider> self(this);
    if (wasUp) {
        QCoro::Task<void> down = doDisconnect();
        co_await down;
        if (!self)
            co_return;
    }
    QFuture<void> repairing = toFuture(TarvexBridge::recoverNetworking());
    QCoro::Task<bool> repair = awaitWithin(repairing, timings_.repairLimit);
    const bool repaired = co_await repair;
    if (!self)
        co_return;
    if (!repaired) {
        // The repair goes on in its worker and no longer holds the lane; this
        // recovery ends here, so the next wake is not dropped behind it. A
        // tunnel it took down stays down, and says why.
        ++lateCalls_;
        detach(lateRepair(repairing), lcTunnel, "[tunnel_provider] late network repair");
        const QString text = callTimeoutText("recoverNetworking", timings_.repairLimit);
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] wake recovery failed: " + text;
        if (wasUp && state_ == TunnelState::Disconnected) {
            setState(TunnelState::Error);
            lastError_ = text;
            Q_EMIT stateChanged();
        }
        co_return;
    }
    if (repairing.isValid())
        repairing.waitForFinished(); // finished already: rethrows a failure of the repair
    if (wasUp && activeConfig() && stillWished(begun)) {
        QCoro::Task<void> up = doConnect(std::nullopt);
        co_await up;
    }
}

void TunnelProvider::startConnectivityMonitor()
{
    stopConnectivityMonitor();
    networkLost_ = false;
    const quint64 run = ++monitorRun_;
    monitorTimer_ = new QTimer(this);
    monitorTimer_->setInterval(timings_.probePeriod);
    QObject::connect(monitorTimer_, &QTimer::timeout, this, [this, run] {
        detach(probe(run), lcTunnel, "[tunnel_provider] connectivity probe");
    });
    monitorTimer_->start();
}

void TunnelProvider::stopConnectivityMonitor()
{
    if (!monitorTimer_)
        return;
    monitorTimer_->stop();
    monitorTimer_->deleteLater();
    monitorTimer_ = nullptr;
}

QCoro::Task<void> TunnelProvider::probe(quint64 run)
{
    QPointer<TunnelProvider> self(this);
    // The resolver keeps itself alive for the whole look-up.
    std::shared_ptr<NameResolver> resolver = resolver_;
    bool resolved = false;
    try {
        QCoro::Task<bool> lookup = resolver->resolves(connectivityProbeHost());
        resolved = co_await lookup;
    } catch (...) {
        // Any failure of the look-up means the network is not usable.
        resolved = false;
    }
    // A probe that outlived its monitor (a disconnect, a sleep) says nothing
    // about the tunnel that may be running now.
    if (!self || run != monitorRun_ || !monitorTimer_)
        co_return;
    if (!resolved) {
        networkLost_ = true;
        co_return;
    }
    if (!networkLost_)
        co_return;
    networkLost_ = false;
    if (!autoConnect())
        co_return;
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] Network recovered, reconnecting...";
    // Only a tunnel the user still wants up comes back.
    if (state_ != TunnelState::Connected && state_ != TunnelState::Connecting && wantsUp_)
        detach(startRun(std::nullopt), lcTunnel, "[tunnel_provider] reconnect");
}

} // namespace tarvex
