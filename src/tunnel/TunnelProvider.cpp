// The connection state machine: connect and disconnect through the engine
// facade, kept in order by two in-flight marks; the check of the user before
// a connect; the overlay of settings and split-tunnel rules; the time limit
// of the engine's start; the statistics that follow a connection.

#include "tunnel/TunnelProvider.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "core/TimeLimit.h"
#include "engine/TarvexBridge.h"
#include "lock/LockProvider.h"
#include "platform/NameResolver.h"
#include "routing/SplitTunnelProvider.h"
#include "tunnel/Log.h"

#include <QCoroFuture>
#include <QMetaEnum>

#include <exception>

namespace tarvex {

namespace {

QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QString tunnelStateText(TunnelState state)
{
    QString name = QString::fromLatin1(QMetaEnum::fromType<TunnelState>().valueToKey(static_cast<int>(state)));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return QStringLiteral("TunnelState.") + name;
}

QString connectivityProbeHost()
{
    return QStringLiteral(TARVEX_CONNECTIVITY_PROBE_HOST);
}

TunnelProvider::TunnelProvider(PreferenceStore& prefs, SecretStore& serverStore, Clock& clock,
                               std::shared_ptr<NameResolver> resolver, TunnelTimings timings, QObject* parent)
    : QObject(parent),
      clock_(clock),
      resolver_(resolver ? std::move(resolver) : std::make_shared<SystemNameResolver>()),
      timings_(timings),
      servers_(std::make_unique<ServerList>(prefs, serverStore, timings.pingLimit)),
      settings_(std::make_unique<TunnelSettings>(prefs))
{
    QObject::connect(servers_.get(), &ServerList::changed, this, &TunnelProvider::serversChanged);
    QObject::connect(settings_.get(), &TunnelSettings::changed, this, &TunnelProvider::settingsChanged);
    QObject::connect(settings_.get(), &TunnelSettings::refused, this, &TunnelProvider::onSettingRefused);
    // Each concern's signal is also the general one.
    for (auto concern : {&TunnelProvider::stateChanged, &TunnelProvider::statsChanged, &TunnelProvider::serversChanged,
                         &TunnelProvider::settingsChanged})
        QObject::connect(this, concern, this, &TunnelProvider::changed);
}

// The settings go first: whoever waits for the tunnel to take a change
// hears that it stands.
TunnelProvider::~TunnelProvider() = default;

QString TunnelProvider::startTimeoutText(bool desktop, std::chrono::milliseconds limit)
{
    return TunnelError::startTimedOut(desktop, limit).text();
}

QString TunnelProvider::callTimeoutText(const char* call, std::chrono::milliseconds limit)
{
    return TunnelError::timeoutText(call, limit);
}

void TunnelProvider::setState(TunnelState state)
{
    state_ = state;
    // A change made while connecting waits for the tunnel to come up; when
    // it does not, the value stands for the next start.
    if (state != TunnelState::Connecting && state != TunnelState::Connected)
        settings_->settleWaiting();
}

void TunnelProvider::setBiometricConnectReason(const QString& reason)
{
    if (!reason.isEmpty())
        biometricConnectReason_ = reason;
}

void TunnelProvider::setVpnNotificationTexts(const QVariantMap&)
{
    // The desktop client shows no system notification for the tunnel.
}

void TunnelProvider::setLock(LockProvider* lock)
{
    lock_ = lock;
}

void TunnelProvider::setSplitTunnel(SplitTunnelProvider* splitTunnel)
{
    splitTunnel_ = splitTunnel;
}

void TunnelProvider::noteWish(bool up)
{
    ++wishRevision_;
    wantsUp_ = up;
}

QCoro::Task<void> TunnelProvider::connect(std::optional<SplitTunnelRules> splitRules)
{
    noteWish(true);
    QCoro::Task<void> running = startRun(std::move(splitRules));
    co_await running;
}

QCoro::Task<void> TunnelProvider::disconnect()
{
    noteWish(false);
    // A stop asked for before the account's servers came in also ends the
    // automatic connect still owed for this run.
    pendingAutoConnect_ = false;
    QCoro::Task<void> running = stopRun();
    co_await running;
}

QCoro::Task<bool> TunnelProvider::restart(Wish begun, std::function<QCoro::Task<void>()> between,
                                          std::function<bool()> stillCurrent)
{
    QPointer<TunnelProvider> self(this);
    const auto holds = [&] { return self && self->stillWished(begun) && (!stillCurrent || stillCurrent()); };
    if (!holds())
        co_return false;
    QCoro::Task<void> down = stopRun();
    co_await down;
    if (!holds())
        co_return false;
    if (between) {
        QCoro::Task<void> step = between();
        co_await step;
    }
    // The user may have stopped the tunnel, or signed out, while it was down.
    if (!holds()) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] restart dropped — the user's wish changed meanwhile";
        co_return false;
    }
    QCoro::Task<void> up = startRun(std::nullopt);
    co_await up;
    co_return true;
}

QCoro::Task<void> TunnelProvider::startRun(std::optional<SplitTunnelRules> splitRules)
{
    std::function<QCoro::Task<void>()> work = [this, rules = std::move(splitRules)]() mutable {
        return doConnect(std::move(rules));
    };
    QCoro::Task<void> running =
        runAlone(&TunnelProvider::connectInFlight_, &TunnelProvider::disconnectInFlight_, std::move(work));
    co_await running;
}

QCoro::Task<void> TunnelProvider::stopRun()
{
    std::function<QCoro::Task<void>()> work = [this] { return doDisconnect(); };
    QCoro::Task<void> running =
        runAlone(&TunnelProvider::disconnectInFlight_, &TunnelProvider::connectInFlight_, std::move(work));
    co_await running;
}

QCoro::Task<void> TunnelProvider::runAlone(FlightSlot mine, FlightSlot other, std::function<QCoro::Task<void>()> work)
{
    QPointer<TunnelProvider> self(this);
    // One of the same kind already runs: its outcome is ours (run() joins it).
    while (!(this->*mine).running()) {
        const std::optional<QFuture<void>> opposite = (this->*other).current();
        if (!opposite)
            break;
        QFuture<void> done = *opposite;
        try {
            co_await done;
        } catch (...) {
            // Its failure is its caller's; this one only waited for its end.
        }
        if (!self)
            co_return;
        // Another one of our kind may have begun meanwhile: join it rather than race it.
    }
    QCoro::Task<void> running = (this->*mine).run(std::move(work));
    co_await running;
}

QCoro::Task<void> TunnelProvider::toggle()
{
    const bool up = state_ == TunnelState::Connected || state_ == TunnelState::Connecting;
    QCoro::Task<void> work = up ? disconnect() : connect();
    co_await work;
}

void TunnelProvider::failNoServer()
{
    lastError_ = TunnelError::noServer();
    setState(TunnelState::Error);
    Q_EMIT stateChanged();
}

QCoro::Task<void> TunnelProvider::doConnect(std::optional<SplitTunnelRules> rules)
{
    QPointer<TunnelProvider> self(this);
    if (!activeConfig()) {
        failNoServer();
        co_return;
    }
    if (state_ == TunnelState::Connecting || state_ == TunnelState::Connected || state_ == TunnelState::Disconnecting) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] connect ignored — state is " + tunnelStateText(state_);
        co_return;
    }
    setState(TunnelState::Connecting);
    lastError_.reset();
    connectedSince_.reset();
    Q_EMIT stateChanged();

    if (lock_ && lock_->requireBiometricOnConnect()) {
        bool verified = false;
        try {
            QCoro::Task<bool> check = lock_->authenticateForConnect(biometricConnectReason_);
            verified = co_await check;
        } catch (...) {
            verified = false;
        }
        if (!self)
            co_return;
        if (!verified) {
            setState(TunnelState::Error);
            lastError_ = TunnelError(QStringLiteral("biometric_required_canceled"));
            Q_EMIT stateChanged();
            co_return;
        }
    }

    if (!rules && splitTunnel_)
        rules = splitTunnel_->rules();
    const TunnelConfig* active = activeConfig();
    if (!active) {
        failNoServer();
        co_return;
    }
    TunnelConfig::Changes overlay;
    overlay.disableIPv6 = disableIPv6();
    overlay.dnsUpstream = dnsUpstream();
    overlay.killSwitch = killSwitch();
    overlay.systemKillSwitch = systemKillSwitch();
    overlay.tlsFingerprintOverride = tlsFingerprintOverride();
    TunnelConfig starting = *active;
    TunnelConfig config = active->copyWith(overlay);
    const TunnelSettings::Values sent = settings_->values();
    // The rules' per-application entries are not sent.
    if (rules)
        config = rules->applyTo(config);

    const bool desktop = desktopVpnEnabled();
    const quint64 attempt = ++startAttempts_;
    startingAttempt_ = attempt;
    QFuture<std::optional<QString>> start =
        toFuture(desktop ? TarvexBridge::startDesktopVPN(config) : TarvexBridge::startTunnel(config));
    std::optional<TunnelError> reply;
    try {
        QCoro::Task<std::optional<std::optional<QString>>> limited = awaitWithin(start, timings_.startLimit);
        std::optional<std::optional<QString>> within = co_await limited;
        if (within) {
            if (*within)
                reply = TunnelError(**within);
        } else {
            reply = TunnelError::startTimedOut(desktop, timings_.startLimit);
            // The engine's call goes on in its worker; a tunnel it brings up
            // after all must not be left running.
            detach(stopLateStart(start, attempt), lcTunnel, "[tunnel_provider] stop of a late start");
        }
    } catch (...) {
        reply = TunnelError::startFailed(errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (startingAttempt_ == attempt)
        startingAttempt_ = 0;

    if (!reply) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] connected OK, starting stats stream";
        if (state_ == TunnelState::Disconnecting || state_ == TunnelState::Disconnected) {
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] connect won — but disconnect raced ahead; honouring it";
            try {
                QCoro::Task<std::optional<QString>> stop = TarvexBridge::stopTunnel();
                co_await stop;
            } catch (const std::exception& e) {
                qCInfo(lcTunnel).noquote() << "[tunnel_provider] stop after the raced connect failed: "
                                                  + QString::fromUtf8(e.what());
            }
            co_return;
        }
        setState(TunnelState::Connected);
        if (!connectedSince_)
            connectedSince_ = clock_.wallMs();
        upAttempt_ = attempt;
        settings_->tunnelUp(sent);
        runningConfig_ = std::move(starting);
        Q_EMIT stateChanged();
        startConnectivityMonitor();
        try {
            const bool on = killSwitch();
            QCoro::Task<std::optional<QString>> send = TarvexBridge::setKillSwitch(on);
            const std::optional<QString> refusal = co_await send;
            if (!refusal && self)
                self->settings_->tunnelTook(Setting::KillSwitch, on);
        } catch (const std::exception& e) {
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] kill switch after connect failed: "
                                              + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        // A DNS upstream (or kill switch) changed while connecting reaches this tunnel now.
        catchUpSettings("[tunnel_provider] settings after connect");
        stopStats();
        statsSubscription_ = TarvexBridge::statsStream(timings_.statsPeriod);
        QObject::connect(statsSubscription_.get(), &StatsStream::snapshot, this, &TunnelProvider::onSnapshot);
        statsSubscription_->listen();
        co_return;
    }

    const QString replyText = reply->text();
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] ERROR: " + replyText;
    setState(TunnelState::Error);
    lastError_ = std::move(*reply);
    Q_EMIT stateChanged();
    if (onConnectError_) {
        std::optional<QString> server;
        std::optional<QString> sni;
        if (const TunnelConfig* now = activeConfig()) {
            server = now->server;
            sni = now->sni;
        }
        onConnectError_(replyText, server, sni);
    }
}

QCoro::Task<void> TunnelProvider::stopLateStart(QFuture<std::optional<QString>> start, quint64 attempt)
{
    QPointer<TunnelProvider> self(this);
    bool up = false;
    try {
        co_await start;
        up = !start.result().has_value();
    } catch (...) {
        up = false;
    }
    if (!self || !up)
        co_return;
    // A newer start still under way owns the engine: its outcome decides.
    // Waiting on the counter alone would stop a retry that is still starting.
    while (self && self->startingAttempt_ > attempt) {
        const std::optional<QFuture<void>> newer = self->connectInFlight_.current();
        if (!newer)
            break;
        QFuture<void> done = *newer;
        try {
            co_await done;
        } catch (...) {
            // Its failure is its caller's.
        }
    }
    if (!self)
        co_return;
    // A later connect that brought the tunnel up owns it now.
    if (upAttempt_ > attempt)
        co_return;
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] a start that timed out came up late — stopping it";
    try {
        QCoro::Task<std::optional<QString>> stop = TarvexBridge::stopTunnel();
        co_await stop;
    } catch (const std::exception& e) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] stopping the late tunnel failed: " + QString::fromUtf8(e.what());
    }
}

void TunnelProvider::onSnapshot(const TunnelStats& snapshot)
{
    stats_ = snapshot;
    const TunnelState stateBefore = state_;
    const std::optional<qint64> sinceBefore = connectedSince_;
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] stats: connected=" + QString(snapshot.connected ? "true" : "false")
            + " state=" + snapshot.connState + " up=" + QString::number(snapshot.bytesUp)
            + " down=" + QString::number(snapshot.bytesDown);
    if (snapshot.connected) {
        if (snapshot.connState == QLatin1String("reconnecting")) {
            setState(TunnelState::Connecting);
        } else {
            const bool back = state_ == TunnelState::Connecting;
            setState(TunnelState::Connected);
            // Changes made while the engine reconnected reach it now.
            if (back)
                catchUpSettings("[tunnel_provider] settings after reconnect");
            if (!connectedSince_)
                connectedSince_ = clock_.wallMs();
        }
    }
    // A tick that only moves the counters leaves the state's readers alone.
    if (state_ != stateBefore || connectedSince_ != sinceBefore)
        Q_EMIT stateChanged();
    Q_EMIT statsChanged();
}

void TunnelProvider::stopStats()
{
    if (statsSubscription_) {
        statsSubscription_->cancel();
        statsSubscription_.reset();
    }
}

QCoro::Task<void> TunnelProvider::doDisconnect()
{
    QPointer<TunnelProvider> self(this);
    if (state_ == TunnelState::Disconnected)
        co_return;
    setState(TunnelState::Disconnecting);
    Q_EMIT stateChanged();
    stopStats();
    stopConnectivityMonitor();
    std::optional<QString> failure;
    try {
        QFuture<std::optional<QString>> stop = toFuture(TarvexBridge::stopTunnel());
        QCoro::Task<std::optional<std::optional<QString>>> limited = awaitWithin(stop, timings_.stopLimit);
        // The stop's reply is ignored; only its end counts.
        if (!co_await limited)
            failure = callTimeoutText("stopTunnel", timings_.stopLimit);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    stats_.reset();
    connectedSince_.reset();
    settings_->tunnelDown();
    runningConfig_.reset();
    if (failure) {
        // The engine could not be asked to stop, or did not answer in time:
        // say so instead of hanging in "disconnecting", and let the user try
        // again (a later connect or disconnect does not wait for this one).
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] stop failed: " + *failure;
        setState(TunnelState::Error);
        lastError_ = TunnelError::stopFailed(*failure);
    } else {
        setState(TunnelState::Disconnected);
    }
    Q_EMIT statsChanged();
    Q_EMIT stateChanged();
}

void TunnelProvider::dispose()
{
    stopStats();
    if (systemEventsSubscription_)
        QObject::disconnect(systemEventsSubscription_);
    systemEventsSubscription_ = {};
    stopConnectivityMonitor();
}

// ---- started without waiting ----

void TunnelProvider::connectTunnel()
{
    detach(connect(), lcTunnel, "[tunnel_provider] connect");
}

void TunnelProvider::disconnectTunnel()
{
    detach(disconnect(), lcTunnel, "[tunnel_provider] disconnect");
}

void TunnelProvider::toggleTunnel()
{
    detach(toggle(), lcTunnel, "[tunnel_provider] toggle");
}

} // namespace tarvex

#include "moc_TunnelProvider.cpp"
