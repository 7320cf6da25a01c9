#include "ui/screens/connect/ConnectViewModel.h"

#include "account/AccountProvider.h"
#include "core/Clock.h"
#include "tunnel/TunnelProvider.h"
#include "ui/QmlTypes.h"
#include "ui/screens/connect/ConnectFormat.h"

namespace tarvex {

ConnectViewModel::ConnectViewModel(QObject* parent)
    : ConnectViewModel(SingletonSlot<TunnelProvider>::get(), SingletonSlot<AccountProvider>::get(),
                       SystemClock::instance(), parent)
{
}

ConnectViewModel::ConnectViewModel(TunnelProvider* tunnel, AccountProvider* account, Clock& clock, QObject* parent)
    : QObject(parent), tunnel_(tunnel), account_(account), clock_(clock)
{
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &ConnectViewModel::uptimeChanged);
    if (tunnel_) {
        connect(tunnel_, &TunnelProvider::changed, this, [this] {
            syncUptimeTicker();
            refreshPath();
            Q_EMIT changed();
            Q_EMIT uptimeChanged();
        });
    }
    if (account_) {
        connect(account_, &AccountProvider::changed, this, [this] {
            refreshPath();
            Q_EMIT changed();
        });
    }
    syncUptimeTicker();
    refreshPath();
}

void ConnectViewModel::syncUptimeTicker()
{
    // The uptime ticks only while connected, so an idle screen draws nothing.
    if (connected() && !ticker_.isActive())
        ticker_.start();
    else if (!connected())
        ticker_.stop();
}

QString ConnectViewModel::statusKey() const
{
    switch (tunnel_ ? tunnel_->state() : TunnelState::Disconnected) {
    case TunnelState::Disconnected:
        return QStringLiteral("notConnected");
    case TunnelState::Connecting:
        return QStringLiteral("connecting");
    case TunnelState::Connected:
        return QStringLiteral("connected");
    case TunnelState::Disconnecting:
        return QStringLiteral("disconnecting");
    case TunnelState::Error:
        return QStringLiteral("connectionError");
    }
    return QStringLiteral("notConnected");
}

QString ConnectViewModel::stateColorKind() const
{
    switch (tunnel_ ? tunnel_->state() : TunnelState::Disconnected) {
    case TunnelState::Disconnected:
        return QStringLiteral("muted");
    case TunnelState::Connecting:
    case TunnelState::Disconnecting:
        return QStringLiteral("warn");
    case TunnelState::Connected:
        return QStringLiteral("good");
    case TunnelState::Error:
        return QStringLiteral("bad");
    }
    return QStringLiteral("muted");
}

bool ConnectViewModel::working() const
{
    const auto s = tunnel_ ? tunnel_->state() : TunnelState::Disconnected;
    return s == TunnelState::Connecting || s == TunnelState::Disconnecting;
}

bool ConnectViewModel::connected() const { return tunnel_ && tunnel_->state() == TunnelState::Connected; }

QString ConnectViewModel::uptime() const
{
    return connect::formatUptime(connected() ? tunnel_->connectedSince() : std::nullopt, clock_.wallMs());
}

QString ConnectViewModel::upText() const
{
    if (!connected() || !tunnel_->stats())
        return QStringLiteral("—");
    return tunnel_->stats()->formattedUp();
}

QString ConnectViewModel::downText() const
{
    if (!connected() || !tunnel_->stats())
        return QStringLiteral("—");
    return tunnel_->stats()->formattedDown();
}

bool ConnectViewModel::hasActive() const { return tunnel_ && tunnel_->activeConfig(); }

void ConnectViewModel::refreshPath()
{
    path_ = Path();
    const TunnelConfig* active = tunnel_ ? tunnel_->activeConfig() : nullptr;
    if (!active || !account_)
        return;
    if (auto found = account_->lookupLocationPathByHost(active->server)) {
        path_.countryCode = found->country.code;
        path_.cityName = found->city.name;
        path_.hasServer = true;
        path_.trafficLogEnabled = found->server.trafficLogEnabled;
    }
}

QString ConnectViewModel::exitValue() const
{
    return hasActive() ? connect::exitValue(path_.countryCode, tunnel_->activeLabel()) : QString();
}

QString ConnectViewModel::cityValue() const { return path_.cityName; }

QString ConnectViewModel::protocolValue() const
{
    if (tunnel_ && tunnel_->stats() && !tunnel_->stats()->transport.isEmpty())
        return tunnel_->stats()->transport;
    const TunnelConfig* active = tunnel_ ? tunnel_->activeConfig() : nullptr;
    return active ? active->transport : QString();
}

QString ConnectViewModel::pingKind() const
{
    std::optional<int> latency;
    if (tunnel_ && tunnel_->latencies().contains(tunnel_->activeIndex()))
        latency = tunnel_->latencies().value(tunnel_->activeIndex());
    switch (connect::pingLook(latency)) {
    case connect::PingLook::Pending:
        return QStringLiteral("pending");
    case connect::PingLook::Good:
        return QStringLiteral("good");
    case connect::PingLook::Slow:
        return QStringLiteral("slow");
    case connect::PingLook::Failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("pending");
}

int ConnectViewModel::pingMs() const
{
    return tunnel_ ? tunnel_->latencies().value(tunnel_->activeIndex(), -1) : -1;
}

bool ConnectViewModel::logsKept() const { return path_.hasServer && path_.trafficLogEnabled; }

QString ConnectViewModel::regionDetail() const
{
    const TunnelConfig* active = tunnel_ ? tunnel_->activeConfig() : nullptr;
    if (!active)
        return {};
    return connect::regionDetail(path_.countryCode, path_.cityName, active->sni);
}

bool ConnectViewModel::signedIn() const { return account_ && account_->hasSession(); }

void ConnectViewModel::power()
{
    if (!hasActive()) {
        Q_EMIT openRoutesRequested();
        return;
    }
    tunnel_->toggleTunnel();
}

} // namespace tarvex
