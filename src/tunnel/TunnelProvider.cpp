// The connection state machine: connect and disconnect through the engine
// facade, in order through the tunnel's lane; the check of the user before a
// connect; the overlay of settings and split-tunnel rules; the time limits of
// the engine's start and stop, the late answers and what reconciles them
// with the user's wish; the statistics that follow a connection.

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
#include <utility>

namespace tarvex {

namespace {

// Rethrows the captured exception to get at its what() text. `failure` must not be null; the
// callers pass std::current_exception() from inside a catch block.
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
    // valueToKey() gives null for a value the enum does not name, which leaves `name` empty;
    // indexing it would then be out of range. Connected becomes "TunnelState.connected".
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
      settings_(std::make_unique<TunnelSettings>(prefs, timings.settingLimit))
{
    // Signal to signal: a change in the list or the settings reaches listeners of serversChanged
    // or settingsChanged, and through the loop below those of changed() as well.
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

// With desktop true and a limit of 1500 ms this gives "TIMEOUT: startDesktopVPN did not return in
// 1.5s"; whole seconds are written without a fraction.
QString TunnelProvider::startTimeoutText(bool desktop, std::chrono::milliseconds limit)
{
    return TunnelError::startTimedOut(desktop, limit).text();
}

QString TunnelProvider::callTimeoutText(const char* call, std::chrono::milliseconds limit)
{
    return TunnelError::timeoutText(call, limit);
}

// Emits nothing itself: callers set the fields that belong to the new state and then emit
// stateChanged, so that listeners see them together.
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

// Neither this source nor the lock is owned. Both are kept in a QPointer, which turns null when
// the object is destroyed, so each use tests it first.
void TunnelProvider::setSplitTunnel(SplitTunnelProvider* splitTunnel)
{
    splitTunnel_ = splitTunnel;
}

// The revision moves even when the direction stays the same. A Wish of {4, up} no longer holds
// after another connect(), which makes it {5, up}, so an automatic sequence begun under the older
// one gives way.
void TunnelProvider::noteWish(bool up)
{
    ++wishRevision_;
    wantsUp_ = up;
}

QCoro::Task<void> TunnelProvider::connect(std::optional<SplitTunnelRules> splitRules)
{
    // The wish moves before the call waits for its turn in the lane, so a restart or
    // reconciliation already under way sees it at its next check.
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

// Uses stopRun() and startRun() because disconnect() and connect() would move the wish, and
// `begun` would stop holding through the sequence's own doing. The result says that the start was
// run, not that the tunnel came up; state() tells that.
QCoro::Task<bool> TunnelProvider::restart(Wish begun, std::function<QCoro::Task<void>()> between,
                                          std::function<bool()> stillCurrent)
{
    QPointer<TunnelProvider> self(this);
    // Tests `self` first, since the provider may be destroyed during any of the waits. A connect
    // by the user also ends the sequence: that newer call makes its own start.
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
    // No rules are handed on, so doConnect() takes the split-tunnel source's rules as they are at
    // that moment, including what `between` changed.
    QCoro::Task<void> up = startRun(std::nullopt);
    co_await up;
    co_return true;
}

QCoro::Task<void> TunnelProvider::startRun(std::optional<SplitTunnelRules> splitRules)
{
    // The rules are moved out when the work runs, so this function is good for one run only.
    std::function<QCoro::Task<void>()> work = [this, rules = std::move(splitRules)]() mutable {
        return doConnect(std::move(rules));
    };
    // If the call joins a start already queued last, `work` is dropped and its rules with it; the
    // earlier call's rules apply.
    QCoro::Task<void> running = inLife(LifeCall::Start, &connectInFlight_, std::move(work));
    co_await running;
}

QCoro::Task<void> TunnelProvider::stopRun()
{
    std::function<QCoro::Task<void>()> work = [this] { return doDisconnect(); };
    QCoro::Task<void> running = inLife(LifeCall::Stop, &disconnectInFlight_, std::move(work));
    co_await running;
}

// Joining depends on the last call queued, not just on a run in flight. Start, Start shares one
// run. For Start, Stop, Start the last kind is Stop, so the third call queues a run of its own;
// joining the first would leave the tunnel down once the stop had its turn.
QCoro::Task<void> TunnelProvider::inLife(LifeCall kind, SingleFlight<void>* mark,
                                         std::function<QCoro::Task<void>()> work)
{
    // The same call again, with nothing asked for after it: its outcome is ours.
    if (mark && lastQueued_ == kind && mark->running()) {
        QCoro::Task<void> joined = mark->run({});
        co_await joined;
        co_return;
    }
    // Recorded for calls without a mark too: a queued reconciliation keeps a later connect from
    // joining a start that was queued before it.
    lastQueued_ = kind;
    std::function<QCoro::Task<void>()> queue = [this, work = std::move(work)] { return inLane(work); };
    if (!mark) {
        QCoro::Task<void> running = queue();
        co_await running;
        co_return;
    }
    // An earlier run of this kind, with other calls queued after it, is not joined.
    mark->forget();
    QCoro::Task<void> running = mark->run(std::move(queue));
    co_await running;
}

QCoro::Task<void> TunnelProvider::inLane(std::function<QCoro::Task<void>()> work)
{
    QCoro::Task<bool> turn = life_.run(std::move(work));
    co_await turn;
}

QCoro::Task<void> TunnelProvider::toggle()
{
    // Error and Disconnecting count as down, so a toggle there asks for a connect; during a stop
    // it waits in the lane until the stop is done. A toggle while connecting queues a stop behind
    // the start.
    const bool up = state_ == TunnelState::Connected || state_ == TunnelState::Connecting;
    QCoro::Task<void> work = up ? disconnect() : connect();
    co_await work;
}

// The connect-error callback is not called for this failure, and the user's wish stays as it is.
void TunnelProvider::failNoServer()
{
    lastError_ = TunnelError::noServer();
    setState(TunnelState::Error);
    Q_EMIT stateChanged();
}

// Must run inside the tunnel's lane: startRun() queues it there, and reconcile() calls it while
// holding the lane. Disconnected and Error are the states it starts from. Each wait is followed by
// a test of `self`, because the provider may be gone by then.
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
            // A check that throws counts as a refusal, so the engine is not asked to start.
            verified = false;
        }
        if (!self)
            co_return;
        if (!verified) {
            // Ends before the engine is called, so there is nothing to reconcile and the
            // connect-error callback stays silent.
            setState(TunnelState::Error);
            lastError_ = TunnelError(QStringLiteral("biometric_required_canceled"));
            Q_EMIT stateChanged();
            co_return;
        }
    }

    // Rules given by the caller win. The source's rules are read only after the user's check, so a
    // change made while the prompt was open still counts.
    if (!rules && splitTunnel_)
        rules = splitTunnel_->rules();
    // Looked up again because the list may have changed, or become empty, while the check was
    // awaited.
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
    // Two copies: `starting` is the list's entry as it stands, later reported by tunnelConfig(),
    // while `config` carries the overlay and the rules to the engine.
    TunnelConfig starting = *active;
    TunnelConfig config = active->copyWith(overlay);
    // Taken with no wait since the overlay was filled, so both hold the same values. The settings
    // object gets this record once the tunnel is up, even if a setting has changed by then.
    const TunnelSettings::Values sent = settings_->values();
    // The rules' per-application entries are not sent.
    if (rules)
        config = rules->applyTo(config);

    const bool desktop = desktopVpnEnabled();
    // The engine may refuse this start because the tunnel of the unanswered stop is still there.
    // The mark lets lateStop() have the start made again.
    if (lateStops_ > 0)
        startedBesideLateStop_ = true;
    QFuture<std::optional<QString>> start =
        toFuture(desktop ? TarvexBridge::startDesktopVPN(config) : TarvexBridge::startTunnel(config));
    std::optional<TunnelError> reply;
    bool late = false;
    try {
        // The outer optional is empty when the limit passed. Otherwise the inner one is the
        // engine's answer: empty means it started, a text is its refusal. With the default limit
        // of 20 s a timeout reads "TIMEOUT: startTunnel did not return in 20s".
        QCoro::Task<std::optional<std::optional<QString>>> limited = awaitWithin(start, timings_.startLimit);
        std::optional<std::optional<QString>> within = co_await limited;
        if (!within) {
            reply = TunnelError::startTimedOut(desktop, timings_.startLimit);
            late = true;
        } else if (*within) {
            reply = TunnelError(**within);
        }
    } catch (...) {
        reply = TunnelError::startFailed(errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (late) {
        // The engine's call goes on in its worker; its answer is reconciled when it comes.
        ++lateCalls_;
        // The count goes up before this task begins, because a QCoro task runs at once to its
        // first suspension and lateStart() takes the count down again. While it is above zero,
        // reconcile() does nothing.
        detach(lateStart(start, std::move(starting), sent), lcTunnel, "[tunnel_provider] late start");
    } else if (!reply) {
        // Set only on agreement. A refusal leaves engineUp_ alone, since the engine may still have
        // an earlier tunnel.
        engineUp_ = true;
        engineRun_ = EngineRun{std::move(starting), sent};
    }

    if (!reply) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] connected OK, starting stats stream";
        QCoro::Task<void> entering = enterConnected();
        co_await entering;
        co_return;
    }

    // Taken before the error is moved into lastError_, since the callback below needs the text
    // too.
    const QString replyText = reply->text();
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] ERROR: " + replyText;
    setState(TunnelState::Error);
    lastError_ = std::move(*reply);
    Q_EMIT stateChanged();
    if (onConnectError_) {
        std::optional<QString> server;
        std::optional<QString> sni;
        // The active server is read afresh; it may have changed or gone during the start, and then
        // the callback gets no address and no SNI.
        if (const TunnelConfig* now = activeConfig()) {
            server = now->server;
            sni = now->sni;
        }
        onConnectError_(replyText, server, sni);
    }
    if (!self)
        co_return;
    // Without leave to call the engine, so a failed start cannot lead straight into another one.
    // It can still show Disconnected if the user asked for a stop meanwhile.
    QCoro::Task<void> comparing = reconcile(false);
    co_await comparing;
}

// Shared by a start that answered in time and one found running later by reconcile(). It needs
// engineRun_, the record of the start the engine agreed to.
QCoro::Task<void> TunnelProvider::enterConnected()
{
    QPointer<TunnelProvider> self(this);
    if (!engineRun_)
        co_return;
    setState(TunnelState::Connected);
    if (!connectedSince_)
        connectedSince_ = clock_.wallMs();
    // The settings and runningConfig_ are filled before stateChanged goes out, so a listener that
    // sees Connected also finds tunnelConfig() set.
    settings_->tunnelUp(engineRun_->sent);
    runningConfig_ = engineRun_->config;
    Q_EMIT stateChanged();
    startConnectivityMonitor();
    // The engine's kill switch follows the setting after every start; the
    // call goes through the setting's lane, behind a change under way.
    QCoro::Task<std::optional<QString>> sending = settings_->resend(Setting::KillSwitch);
    co_await sending;
    if (!self)
        co_return;
    // A DNS upstream (or kill switch) changed while connecting reaches this tunnel now.
    catchUpSettings("[tunnel_provider] settings after connect");
    stopStats();
    statsSubscription_ = TarvexBridge::statsStream(timings_.statsPeriod);
    // Connected before listen(), so that the first snapshot has a receiver.
    QObject::connect(statsSubscription_.get(), &StatsStream::snapshot, this, &TunnelProvider::onSnapshot);
    statsSubscription_->listen();
}

// Clears what belongs to a tunnel shown as up. State and signals are left to the caller, and
// engineUp_ is untouched because only the engine's answers change it.
void TunnelProvider::leaveConnected()
{
    stopStats();
    stopConnectivityMonitor();
    stats_.reset();
    connectedSince_.reset();
    settings_->tunnelDown();
    runningConfig_.reset();
}

// The wish is looked at first. Wished down: stop what the engine runs, then show Disconnected.
// Wished up: show a tunnel that runs unseen, or start again one that a late stop ended. Without
// `mayCall` only the state shown is corrected.
QCoro::Task<void> TunnelProvider::reconcile(bool mayCall, bool startRefusedBesideStop)
{
    QPointer<TunnelProvider> self(this);
    // An answer still owed may change what the engine has: it reconciles when it comes.
    if (lateCalls_ > 0)
        co_return;
    const bool shownUp = state_ == TunnelState::Connected || state_ == TunnelState::Connecting;
    if (!wantsUp_) {
        if (engineUp_) {
            // After a stop that threw, engineUp_ is still true; returning here keeps the Error
            // state and its text for the user, who can retry.
            if (!mayCall)
                co_return;
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] the engine runs a tunnel the user stopped — stopping it";
            leaveConnected();
            QCoro::Task<std::optional<QString>> stopping = callStop();
            const std::optional<QString> failure = co_await stopping;
            if (!self)
                co_return;
            if (failure)
                qCInfo(lcTunnel).noquote() << "[tunnel_provider] stopping the late tunnel failed: " + *failure;
            // The stop failed or ran past its limit. In the second case lateStop() reconciles
            // again when the answer comes.
            if (engineUp_)
                co_return;
        }
        // For example, the user disconnects while a start is in flight and the engine then refuses
        // it: Error turns into Disconnected here, and the queued doDisconnect() finds nothing to
        // do. lastError_ keeps the refusal.
        if (state_ != TunnelState::Disconnected) {
            leaveConnected();
            setState(TunnelState::Disconnected);
            Q_EMIT statsChanged();
            Q_EMIT stateChanged();
        }
        co_return;
    }
    if (engineUp_ && !shownUp && state_ != TunnelState::Disconnecting) {
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] the tunnel asked for runs after all — connected";
        lastError_.reset();
        QCoro::Task<void> entering = enterConnected();
        co_await entering;
        co_return;
    }
    // Two ways lead here after a stop passed its limit and the user connected again. The engine
    // accepted, the old stop then ended that tunnel, and the state is still Connected; or the
    // engine refused because the old tunnel was up, and the state is Error.
    if (!engineUp_ && mayCall && (state_ == TunnelState::Connected || startRefusedBesideStop)) {
        // A stop that answered late ended the tunnel the user asked for since.
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] a late stop ended the tunnel asked for — starting it again";
        // doConnect() ignores a call in the Connected state, so that state is taken down first.
        // Error it accepts as it is.
        if (state_ != TunnelState::Error) {
            leaveConnected();
            setState(TunnelState::Disconnected);
        }
        // Called directly: this code already holds the lane, and a start queued there would wait
        // behind the very work that awaits it.
        QCoro::Task<void> starting = doConnect(std::nullopt);
        co_await starting;
    }
}

void TunnelProvider::reconcileLate(bool startRefusedBesideStop)
{
    // Queued without a mark, so it takes its own turn behind the calls already asked for and
    // compares with the wish as it is then.
    std::function<QCoro::Task<void>()> work = [this, startRefusedBesideStop] {
        return reconcile(true, startRefusedBesideStop);
    };
    detach(inLife(LifeCall::Reconcile, nullptr, std::move(work)), lcTunnel, "[tunnel_provider] reconciliation");
}

// Waits without a limit for a start that was given up. `starting` and `sent` are that start's own
// values, so a tunnel that comes up late is recorded with what it was really started with.
QCoro::Task<void> TunnelProvider::lateStart(QFuture<std::optional<QString>> start, TunnelConfig starting,
                                            TunnelSettings::Values sent)
{
    QPointer<TunnelProvider> self(this);
    bool up = false;
    try {
        co_await start;
        // An engine answer without a text means that the tunnel came up.
        up = !start.result().has_value();
    } catch (...) {
        up = false;
    }
    if (!self)
        co_return;
    --lateCalls_;
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] a start that timed out answered: " + QString(up ? "up" : "not up");
    if (up) {
        engineUp_ = true;
        engineRun_ = EngineRun{std::move(starting), std::move(sent)};
    }
    reconcileLate();
}

// Gives nullopt as soon as the engine's call returned, whatever it replied. On a timeout or an
// exception engineUp_ keeps its value, because nothing shows that the tunnel ended.
QCoro::Task<std::optional<QString>> TunnelProvider::callStop()
{
    QPointer<TunnelProvider> self(this);
    std::optional<QString> failure;
    const std::chrono::milliseconds limit = timings_.stopLimit;
    try {
        QFuture<std::optional<QString>> stop = toFuture(TarvexBridge::stopTunnel());
        QCoro::Task<std::optional<std::optional<QString>>> limited = awaitWithin(stop, limit);
        // The stop's reply is ignored; only its end counts.
        if (co_await limited) {
            if (self)
                engineUp_ = false;
        } else {
            failure = callTimeoutText("stopTunnel", limit);
            if (self) {
                // Both counts go up before lateStop() starts, which lowers them again; lateStops_
                // also tells doConnect() that a stop is still owed.
                ++lateCalls_;
                ++lateStops_;
                detach(lateStop(stop), lcTunnel, "[tunnel_provider] late stop");
            }
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    co_return failure;
}

QCoro::Task<void> TunnelProvider::lateStop(QFuture<std::optional<QString>> stop)
{
    QPointer<TunnelProvider> self(this);
    bool returned = true;
    try {
        co_await stop;
        // Returns at once, as the future is finished, but rethrows an exception it holds. A stop
        // that failed thus lands in the handler and does not clear engineUp_.
        stop.waitForFinished();
    } catch (...) {
        returned = false;
    }
    if (!self)
        co_return;
    --lateCalls_;
    --lateStops_;
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] a stop that timed out returned";
    if (returned)
        engineUp_ = false;
    // A start made while this stop was owed found the old tunnel still up.
    const bool startedBeside = lateStops_ == 0 && std::exchange(startedBesideLateStop_, false);
    // The mark is read and cleared only when the last owed stop has answered. With two owed, the
    // first answer leaves one and the mark stays; the second leaves none and passes it on.
    reconcileLate(startedBeside);
}

// Expects the repair to be counted in lateCalls_ already. Its outcome does not matter here, only
// that it no longer holds back the comparison.
QCoro::Task<void> TunnelProvider::lateRepair(QFuture<void> repair)
{
    QPointer<TunnelProvider> self(this);
    try {
        co_await repair;
    } catch (...) {
        // The repair's own failure is logged by the facade.
    }
    if (!self)
        co_return;
    --lateCalls_;
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] a network repair that timed out returned";
    reconcileLate();
}

void TunnelProvider::onSnapshot(const TunnelStats& snapshot)
{
    stats_ = snapshot;
    const TunnelState stateBefore = state_;
    const std::optional<qint64> sinceBefore = connectedSince_;
    qCInfo(lcTunnel).noquote() << "[tunnel_provider] stats: connected=" + QString(snapshot.connected ? "true" : "false")
            + " state=" + snapshot.connState + " up=" + QString::number(snapshot.bytesUp)
            + " down=" + QString::number(snapshot.bytesDown);
    // A snapshot that is not connected changes the figures but not the state.
    if (snapshot.connected) {
        if (snapshot.connState == QLatin1String("reconnecting")) {
            // Shown as Connecting while the engine reconnects. connectedSince_ is not reset, so
            // the time connected runs on across the gap.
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
    // Does nothing without a subscription, so it may be called twice in one stop, as
    // doDisconnect() does directly and again through leaveConnected().
    if (statsSubscription_) {
        statsSubscription_->cancel();
        statsSubscription_.reset();
    }
}

QCoro::Task<void> TunnelProvider::doDisconnect()
{
    QPointer<TunnelProvider> self(this);
    // Only Disconnected ends here. From Error the engine is asked again, which is how a failed
    // stop is retried.
    if (state_ == TunnelState::Disconnected)
        co_return;
    setState(TunnelState::Disconnecting);
    Q_EMIT stateChanged();
    // Before the engine's stop: a snapshot arriving during the wait would set the state back to
    // Connected.
    stopStats();
    stopConnectivityMonitor();
    QCoro::Task<std::optional<QString>> stopping = callStop();
    const std::optional<QString> failure = co_await stopping;
    if (!self)
        co_return;
    leaveConnected();
    if (failure) {
        // The engine could not be asked to stop, or did not answer in time:
        // say so instead of hanging in "disconnecting"; a retry stops again
        // (a later connect or disconnect does not wait for this one).
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] stop failed: " + *failure;
        setState(TunnelState::Error);
        // Timeouts are kept under this kind too, and text() gives the detail unchanged, such as
        // "TIMEOUT: stopTunnel did not return in 20s". A stop that succeeds does not clear an
        // earlier error.
        lastError_ = TunnelError::stopFailed(*failure);
    } else {
        setState(TunnelState::Disconnected);
    }
    Q_EMIT statsChanged();
    Q_EMIT stateChanged();
    // If the stop of a restart threw, the wish is still up and engineUp_ still true, so this shows
    // the tunnel as Connected again.
    QCoro::Task<void> comparing = reconcile(false);
    co_await comparing;
}

// Ends the watching only: the engine is not asked to stop, and the state shown stays as it was.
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
    // The task runs at once to its first suspension, so the wish has already moved when this
    // returns; the outcome shows in state() and lastError().
    detach(connect(), lcTunnel, "[tunnel_provider] connect");
}

void TunnelProvider::disconnectTunnel()
{
    detach(disconnect(), lcTunnel, "[tunnel_provider] disconnect");
}

void TunnelProvider::toggleTunnel()
{
    // The direction is chosen from the state at this call, not from the one found when the lane's
    // turn comes.
    detach(toggle(), lcTunnel, "[tunnel_provider] toggle");
}

} // namespace tarvex

#include "moc_TunnelProvider.cpp"
