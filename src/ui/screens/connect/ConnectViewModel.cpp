#include "ui/screens/connect/ConnectViewModel.h"

#include "account/AccountProvider.h"
#include "core/Clock.h"
#include "tunnel/TunnelProvider.h"
#include "ui/QmlTypes.h"
#include "ui/screens/connect/ConnectFormat.h"

namespace tarvex {

struct ConnectViewModel::Path {
    QString countryCode;
    QString cityName;
    bool hasServer = false;
    bool trafficLogEnabled = false;
};

ConnectViewModel::ConnectViewModel(QObject* parent)
    : ConnectViewModel(SingletonSlot<TunnelProvider>::get(), SingletonSlot<AccountProvider>::get(),
                       SystemClock::instance(), parent)
{
}

ConnectViewModel::ConnectViewModel(TunnelProvider* tunnel, AccountProvider* account, Clock& clock, QObject* parent)
    : QObject(parent), tunnel_(tunnel), account_(account), clock_(clock)
{
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &ConnectViewModel::changed);
    if (tunnel_) {
        connect(tunnel_, &TunnelProvider::changed, this, [this] {
            syncUptimeTicker();
            Q_EMIT changed();
        });
    }
    if (account_)
        connect(account_, &AccountProvider::changed, this, &ConnectViewModel::changed);
    syncUptimeTicker();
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

ConnectViewModel::Path ConnectViewModel::path() const
{
    Path p;
    const TunnelConfig* active = tunnel_ ? tunnel_->activeConfig() : nullptr;
    if (!active || !account_)
        return p;
    if (auto found = account_->lookupLocationPathByHost(active->server)) {
        p.countryCode = found->country.code;
        p.cityName = found->city.name;
        p.hasServer = true;
        p.trafficLogEnabled = found->server.trafficLogEnabled;
    }
    return p;
}

QString ConnectViewModel::exitValue() const
{
    const TunnelConfig* active = tunnel_ ? tunnel_->activeConfig() : nullptr;
    return active ? connect::exitValue(path().countryCode, active->server) : QString();
}

QString ConnectViewModel::cityValue() const { return path().cityName; }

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

bool ConnectViewModel::logsKept() const
{
    const Path p = path();
    return p.hasServer && p.trafficLogEnabled;
}

QString ConnectViewModel::regionDetail() const
{
    const TunnelConfig* active = tunnel_ ? tunnel_->activeConfig() : nullptr;
    if (!active)
        return {};
    const Path p = path();
    return connect::regionDetail(p.countryCode, p.cityName, active->sni);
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
