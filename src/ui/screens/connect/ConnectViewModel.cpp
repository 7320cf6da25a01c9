/*
 * Derives what the connect screen shows from the tunnel, the account and the clock, mostly on
 * demand in the getters. Three things are cached: path_, the location found for the described
 * server; shown_, the server details last announced; and killSwitchWarning_. The tunnel's and the
 * account's signals refresh these caches first and then emit, so a binding that reads a getter in
 * response sees current values. described() picks the server that the card, the chip and the power
 * button work with.
 */
#include "ui/screens/connect/ConnectViewModel.h"

#include "account/AccountProvider.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/connect/ConnectFormat.h"

#include <algorithm>

Q_LOGGING_CATEGORY(lcConnectScreen, "tarvex.ui.connect")

namespace tarvex {

ConnectViewModel::ConnectViewModel(QObject* parent)
    : ConnectViewModel(SingletonSlot<TunnelProvider>::get(), SingletonSlot<AccountProvider>::get(),
                       SystemClock::instance(), L10n::instance(), parent)
{
}

ConnectViewModel::ConnectViewModel(TunnelProvider* tunnel, AccountProvider* account, Clock& clock, L10n* l10n,
                                   QObject* parent)
    : QObject(parent), tunnel_(tunnel), account_(account), clock_(clock), l10n_(l10n)
{
    // Statistics arrive each second and move the uptime with them; the
    // ticker, a little slower, keeps it moving when they stall.
    ticker_.setInterval(1200);
    connect(&ticker_, &QTimer::timeout, this, &ConnectViewModel::uptimeChanged);
    if (tunnel_) {
        // The caches are brought up to date before any signal goes out. changed is emitted even
        // when the server looks the same, as the status and its tone depend on the state itself.
        connect(tunnel_, &TunnelProvider::stateChanged, this, [this] {
            syncUptimeTicker();
            syncKillSwitchWarning();
            // A tunnel that came up or went down may change the server described.
            const ActiveLook now = activeLook();
            // Compared before shown_ is overwritten below; the other way round the servers would
            // always match and path_ would keep the old location.
            if (now.server != shown_.server)
                refreshPath();
            shown_ = now;
            Q_EMIT changed();
            Q_EMIT statsChanged();
            Q_EMIT uptimeChanged();
        });
        connect(tunnel_, &TunnelProvider::serversChanged, this, &ConnectViewModel::onServersChanged);
        connect(tunnel_, &TunnelProvider::settingsChanged, this, &ConnectViewModel::syncKillSwitchWarning);
        connect(tunnel_, &TunnelProvider::statsChanged, this, [this] {
            Q_EMIT statsChanged();
            // The uptime moves with the statistics while they arrive, so a
            // second redraws the window once; the ticker covers a gap.
            if (ticker_.isActive()) {
                // start() on a running timer begins its interval anew, so statistics that come
                // every second keep the 1200 ms timeout from firing.
                ticker_.start();
                Q_EMIT uptimeChanged();
            }
        });
    }
    if (account_) {
        connect(account_, &AccountProvider::changed, this, [this] {
            // The path is looked up again even for the same server, since the account holds the
            // catalogue it comes from.
            refreshPath();
            Q_EMIT changed();
        });
    }
    if (l10n_)
        connect(l10n_, &L10n::changed, this, &ConnectViewModel::changed);
    syncUptimeTicker();
    syncKillSwitchWarning();
    // Records the starting look, so the first server list notification is compared with what the
    // screen really shows.
    shown_ = activeLook();
    refreshPath();
}

// The running tunnel's configuration wins over the active one. The pointer belongs to the tunnel
// provider: callers ask anew each time and copy out what they keep, as shown_ and path_ do.
const TunnelConfig* ConnectViewModel::described() const
{
    if (!tunnel_)
        return nullptr;
    if (const TunnelConfig* running = tunnel_->tunnelConfig())
        return running;
    return tunnel_->activeConfig();
}

// loading is part of the look, so a list that turns out empty still differs from the one being
// read, and the screen leaves its loading state.
ConnectViewModel::ActiveLook ConnectViewModel::activeLook() const
{
    const TunnelConfig* shown = described();
    if (!shown)
        return ActiveLook{{}, {}, {}, std::nullopt, loading()};
    return {shown->server, shown->sni, shown->transport, activeLatency(), false};
}

// Stops at an equal look, so a probe of some other server costs no signal. A new latency alone
// emits but keeps path_, since only a different server calls for another lookup.
void ConnectViewModel::onServersChanged()
{
    ActiveLook now = activeLook();
    if (now == shown_)
        return;
    const bool otherServer = now.server != shown_.server;
    shown_ = std::move(now);
    if (otherServer)
        refreshPath();
    Q_EMIT changed();
    // protocolValue is notified through statsChanged, and the transport may be what changed.
    Q_EMIT statsChanged();
}

void ConnectViewModel::syncUptimeTicker()
{
    // The uptime ticks only while connected, so an idle screen draws nothing.
    if (connected() && !ticker_.isActive())
        ticker_.start();
    else if (!connected())
        ticker_.stop();
}

// Signals only when the answer flips; it runs on both state and settings changes, as either can
// flip it.
void ConnectViewModel::syncKillSwitchWarning()
{
    const bool warns = tunnel_ && connect::warnsOfKillSwitch(tunnel_->killSwitch(), tunnel_->state());
    if (warns == killSwitchWarning_)
        return;
    killSwitchWarning_ = warns;
    Q_EMIT killSwitchWarningChanged();
}

// Gives a fixed key, not a text in the user's language. A missing tunnel reads as Disconnected
// here, in stateTone() and in working().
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

Tone::Value ConnectViewModel::stateTone() const
{
    return connect::stateTone(tunnel_ ? tunnel_->state() : TunnelState::Disconnected);
}

bool ConnectViewModel::working() const
{
    const auto s = tunnel_ ? tunnel_->state() : TunnelState::Disconnected;
    return s == TunnelState::Connecting || s == TunnelState::Disconnecting;
}

bool ConnectViewModel::connected() const { return tunnel_ && tunnel_->state() == TunnelState::Connected; }

// The start time is asked for only while connected, otherwise the placeholder "--:--:--" results.
// connected() also proves that tunnel_ is set, and the two traffic texts below lean on that too.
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

bool ConnectViewModel::hasActive() const { return described() != nullptr; }

bool ConnectViewModel::loading() const { return tunnel_ && tunnel_->serversLoading() && !described(); }

// Cleared first, so a missing server, a missing account or a failed lookup leaves no trace of the
// previous location. The counter moves only when the catalogue is really searched.
void ConnectViewModel::refreshPath()
{
    path_ = Path();
    const TunnelConfig* active = described();
    if (!active || !account_)
        return;
    ++pathLookups_;
    if (auto found = account_->lookupLocationPathByHost(active->server)) {
        path_.countryCode = found->country.code;
        path_.cityName = found->city.name;
        path_.hasServer = true;
        path_.trafficLogEnabled = found->server.trafficLogEnabled;
    }
}

QString ConnectViewModel::exitValue() const
{
    const TunnelConfig* shown = described();
    return shown ? connect::exitValue(path_.countryCode, TunnelProvider::configLabel(*shown), rightToLeft()) : QString();
}

QString ConnectViewModel::cityValue() const { return path_.cityName; }

// The transport reported by the statistics goes first; until they name one, the configured
// transport of the described server stands in.
QString ConnectViewModel::protocolValue() const
{
    if (tunnel_ && tunnel_->stats() && !tunnel_->stats()->transport.isEmpty())
        return tunnel_->stats()->transport;
    const TunnelConfig* shown = described();
    return shown ? shown->transport : QString();
}

// Latencies are keyed by position in the server list, so the described server's position has to be
// found first. If the tunnel runs on the server at 2 while the active index is 0, the names
// differ, the search gives 2 and latency 2 is read. A server that has left the list, or has no
// entry yet, gives nothing, which shows as pending.
std::optional<int> ConnectViewModel::activeLatency() const
{
    const TunnelConfig* shown = described();
    if (!shown)
        return std::nullopt;
    // The described server is nearly always the active one; otherwise it is
    // looked for in the list (it may have left it).
    int index = tunnel_->activeIndex();
    const std::vector<TunnelConfig>& list = tunnel_->configs();
    // The range is checked before the element is read, as the active index may be negative or past
    // the end of the list.
    if (index < 0 || index >= int(list.size()) || list[std::size_t(index)].server != shown->server) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const TunnelConfig& c) { return c.server == shown->server; });
        if (it == list.end())
            return std::nullopt;
        index = int(it - list.begin());
    }
    const auto it = tunnel_->latencies().constFind(index);
    return it == tunnel_->latencies().constEnd() ? std::nullopt : std::optional<int>(it.value());
}

QString ConnectViewModel::pingText() const
{
    return connect::pingText(activeLatency(), l10n_ ? l10n_->messages().unitMs() : QStringLiteral("ms"), rightToLeft());
}

Tone::Value ConnectViewModel::pingTone() const
{
    return connect::pingTone(activeLatency());
}

// Needs a server found in the catalogue; with none found it is false, whatever the flag would be.
bool ConnectViewModel::logsKept() const { return path_.hasServer && path_.trafficLogEnabled; }

// Until the lookup finds a country, the formatter falls back to the SNI of the described server.
QString ConnectViewModel::regionDetail() const
{
    const TunnelConfig* shown = described();
    if (!shown)
        return {};
    return connect::regionDetail(path_.countryCode, path_.cityName, shown->sni, rightToLeft());
}

bool ConnectViewModel::rightToLeft() const { return l10n_ && l10n_->rightToLeft(); }

bool ConnectViewModel::signedIn() const { return account_ && account_->hasSession(); }

void ConnectViewModel::power()
{
    // Checked first, because hasActive() is false during loading too and a press would open the
    // routes.
    if (loading())
        return;
    if (!hasActive()) {
        Q_EMIT openRoutesRequested();
        return;
    }
    // hasActive() is true only with a tunnel, so no separate null check is needed.
    tunnel_->toggleTunnel();
}

// The cached warning isn't touched here; it follows when the tunnel reports changed settings or a
// changed state.
void ConnectViewModel::disableKillSwitch()
{
    if (!tunnel_)
        return;
    // Stored at once: only a connected tunnel is asked first, and the
    // warning shows while none is.
    detach(tunnel_->setKillSwitch(false), lcConnectScreen, "kill switch change");
}

} // namespace tarvex

#include "moc_ConnectViewModel.cpp"
