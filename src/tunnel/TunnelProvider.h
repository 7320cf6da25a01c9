#pragma once
// The tunnel controller: the connection state machine over the engine
// facade, with the server list (ServerList) and the application-wide tunnel
// settings (TunnelSettings) it starts tunnels from, and the handling of
// sleep, wake and network loss. One instance, created by the root, lives as
// long as the process; the screens read it through their view-models.
//
// Its code is split by concern: TunnelProvider.cpp (connect, disconnect,
// statistics), TunnelServers.cpp (the load of the list and the settings, the
// automatic connect, settings that reach a running tunnel),
// TunnelSystemEvents.cpp (system events, wake recovery, connectivity monitor).
//
// Everything runs on the UI thread; engine calls run on workers of their own.
// Operations that wait return QCoro tasks.
//
// The engine is driven toward the user's last wish. The calls that change
// the tunnel's life (start, stop, the wake recovery's stop, repair and
// start) go through one lane (core/Lane.h), in the order asked for; each
// setting that reaches the engine has a lane of its own (TunnelSettings).
// Each call waits for the engine at most its limit and then gives the lane
// up; its worker goes on. After every answer of the engine, in time or
// late, what the engine has (known from its answers) is compared with the
// wish: a tunnel the user stopped that came up late is stopped, a tunnel the
// user wants that came up late is shown connected, and the state shown is
// never one the engine does not have. While an answer is still owed the
// comparison waits for it.

#include "core/Async.h"
#include "core/Lane.h"
#include "engine/TunnelConfig.h"
#include "engine/TunnelStats.h"
#include "routing/SplitTunnelRules.h"
#include "tunnel/ServerList.h"
#include "tunnel/SystemEvent.h"
#include "tunnel/TunnelError.h"
#include "tunnel/TunnelSettings.h"
#include "tunnel/TunnelState.h"

#include <QCoroTask>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvex {

class Clock;
class LockProvider;
class NameResolver;
class PreferenceStore;
class SecretStore;
class SplitTunnelProvider;
class StatsStream;
class SystemEventService;

// Called after a failed engine start with the error text, the active
// server's address and its SNI (none when no server is active any more).
using ConnectErrorCallback =
    std::function<void(const QString& error, const std::optional<QString>& serverAddr, const std::optional<QString>& sni)>;

// Time limits and periods; the defaults are the product's values.
struct TunnelTimings {
    std::chrono::milliseconds startLimit = std::chrono::seconds(20);
    std::chrono::milliseconds statsPeriod = std::chrono::seconds(1);
    std::chrono::milliseconds pingLimit = std::chrono::seconds(15);
    std::chrono::milliseconds pingDelayAfterLoad = std::chrono::seconds(3);
    std::chrono::milliseconds probePeriod = std::chrono::seconds(5);
    // The engine's stop and its network repair, bounded like the start: a
    // call that never returns is given up on, so nothing waits behind it.
    std::chrono::milliseconds stopLimit = std::chrono::seconds(20);
    std::chrono::milliseconds repairLimit = std::chrono::seconds(20);
    // A setting sent to the engine (kill switch, DNS upstream, autostart).
    std::chrono::milliseconds settingLimit = std::chrono::seconds(20);
};

// The host name whose resolution tells whether the network is usable (build setting).
QString connectivityProbeHost();

class TunnelProvider final : public QObject {
    Q_OBJECT

public:
    // Keys of the stored server list (see ServerList).
    static constexpr const char* kSavedConfigsKey = ServerList::kSavedConfigsKey;
    static constexpr const char* kActiveIndexKey = ServerList::kActiveIndexKey;
    static constexpr const char* kFavoritesKey = ServerList::kFavoritesKey;
    static constexpr const char* kManagedKeysKey = ServerList::kManagedKeysKey;

    // `serverStore` keeps the server list (it carries pre-shared keys): a
    // secret store of its own that nothing else uses, because it is called
    // from worker threads. `resolver` answers the connectivity probe; none
    // means the system's.
    TunnelProvider(PreferenceStore& prefs, SecretStore& serverStore, Clock& clock,
                   std::shared_ptr<NameResolver> resolver = nullptr, TunnelTimings timings = {},
                   QObject* parent = nullptr);
    ~TunnelProvider() override;
    Q_DISABLE_COPY_MOVE(TunnelProvider)

    // ---- wiring (the root) ----
    // A small secret store of its own for the active server's copy, so that
    // a start shows that server before the list is read; before loadConfig().
    void setActiveServerStore(SecretStore* store) { servers_->setActiveStore(store); }
    // Whose current rules every connect lays over the configuration.
    void setSplitTunnel(SplitTunnelProvider* splitTunnel);
    // Whose check of the user comes before each connect when it asks for one.
    void setLock(LockProvider* lock);
    void setOnConnectError(ConnectErrorCallback callback) { onConnectError_ = std::move(callback); }
    // Subscribes to the process's system events (creating the service), or
    // to `events`; an earlier subscription is dropped.
    void bindSystemEvents();
    void bindSystemEvents(SystemEventService& events);

    // ---- connection state machine ----
    TunnelState state() const { return state_; }
    const std::optional<TunnelStats>& stats() const { return stats_; }
    // Wall-clock milliseconds (UTC epoch) of the first connected report.
    std::optional<qint64> connectedSince() const { return connectedSince_; }
    // The engine's text, or what the client says itself (see TunnelError).
    const std::optional<TunnelError>& lastError() const { return lastError_; }
    // The log's form of the last error (the engine's text as it stands).
    QString lastErrorText() const { return lastError_ ? lastError_->text() : QString(); }
    const QString& biometricConnectReason() const { return biometricConnectReason_; }
    // Kept in step with the interface language; an empty text is ignored.
    void setBiometricConnectReason(const QString& reason);
    // The texts of a system notification; the desktop client shows none.
    void setVpnNotificationTexts(const QVariantMap& texts);

    // Ends when this connect, or the one it joined, has ended. Without
    // rules, those of the split-tunnel source are used.
    QCoro::Task<void> connect(std::optional<SplitTunnelRules> splitRules = std::nullopt);
    // Ends when the tunnel is down; waits for a connect in flight first.
    QCoro::Task<void> disconnect();
    QCoro::Task<void> toggle();
    // The same, started without waiting (a failure is logged).
    void connectTunnel();
    void disconnectTunnel();
    void toggleTunnel();

    // What the user last asked of the tunnel. Every connect and disconnect
    // asked for from outside (the power button, the automatic connect the
    // user turned on, a sign-out) moves it on; so does the end of the
    // account's state. The automatic sequences below do not.
    struct Wish {
        quint64 revision = 0;
        bool up = false;
    };
    Wish wish() const { return {wishRevision_, wantsUp_}; }
    // `begun` is still the user's last wish, and it is for a running tunnel.
    bool stillWished(const Wish& begun) const { return begun.revision == wishRevision_ && begun.up; }
    // An automatic stop-then-start (a new location, the speed test's next or
    // earlier server, not the wake recovery, which has its own): takes the
    // tunnel down, runs `between`, then starts it again only while `begun`
    // still holds and `stillCurrent` (say, the session the sequence began
    // under is the current one) agrees. Nothing at all when `begun` no longer
    // holds at the call. True when it started the tunnel again.
    QCoro::Task<bool> restart(Wish begun, std::function<QCoro::Task<void>()> between = {},
                              std::function<bool()> stillCurrent = {});

    // The engine still owes the answer of a call of the tunnel's lane that
    // was given up at its limit (its worker waits in the engine). Once it
    // answers, what it did is reconciled in the lane.
    bool answerOwed() const { return lateCalls_ > 0; }

    // Stops the statistics, the system-event subscription and the monitor.
    void dispose();

    // ---- server list (see ServerList) ----
    const std::vector<TunnelConfig>& configs() const { return servers_->configs(); }
    int configCount() const { return servers_->count(); }
    int activeIndex() const { return servers_->activeIndex(); }
    // The active configuration, when the index names one.
    const TunnelConfig* activeConfig() const { return servers_->active(); }
    // Resolves once the start's load has looked for the stored active entry.
    QFuture<void> activeEntryRead() const { return servers_->activeRead(); }
    // configLabel of the active configuration; empty without one.
    QString activeLabel() const;
    // The configuration the tunnel runs on: the one its start was made
    // with, from a successful start until the tunnel is down, also when a
    // sync has since moved the active index or removed that server. None
    // while no tunnel runs.
    const TunnelConfig* tunnelConfig() const { return runningConfig_ ? &*runningConfig_ : nullptr; }
    // The stored list is still being read (the list is empty meanwhile).
    bool serversLoading() const { return servers_->loading(); }
    const QMap<int, int>& latencies() const { return servers_->latencies(); }
    bool isManaged(const QString& serverKey) const { return servers_->isManaged(serverKey); }
    // Changes whenever the list or which of its servers are managed changes
    // (not for latencies, the active index or the settings): a cheap test
    // for listeners of changed() that care only about the list.
    quint64 listRevision() const { return servers_->revision(); }
    // The server text up to its first colon.
    static QString configLabel(const TunnelConfig& config) { return ServerList::labelOf(config.server); }

    // Reads the list and the settings, with the migrations of older data.
    // The stored list is read and parsed on a worker; changes of the list
    // asked for meanwhile wait for the load. Each of these changes is done
    // by the time its task is first suspended, unless a load is running.
    // The server list is read once `listAfter` resolves (see ServerList::read).
    QCoro::Task<void> loadConfig(QFuture<void> listAfter = QtFuture::makeReadyFuture());
    QCoro::Task<void> selectConfig(int index) { return servers_->select(index); }
    // Appends a server; true once the list holding it is stored (see ServerList::add).
    QCoro::Task<bool> addConfig(TunnelConfig config) { return servers_->add(std::move(config)); }
    // Empties the server list (sign-out, forgotten PIN); the settings stay.
    QCoro::Task<void> resetAccountState();
    // Merges the account's servers into the list; servers added by the user stay.
    QCoro::Task<void> syncManagedConfigs(std::vector<TunnelConfig> incoming)
    {
        return servers_->merge(std::move(incoming));
    }
    // Resolves once every change of the list asked for so far is stored.
    QFuture<void> whenStored() const { return servers_->whenStored(); }
    // The automatic connect, at most once per run.
    QCoro::Task<void> tryAutoConnect();
    // Probes every server in turn and stores the latencies.
    QCoro::Task<void> pingAllServers() { return servers_->sweep(); }

    // ---- settings (see TunnelSettings for how each reaches the engine) ----
    using Setting = TunnelSettings::Setting;
    bool killSwitch() const { return settings_->flag(Setting::KillSwitch); }
    bool autoConnect() const { return settings_->flag(Setting::AutoConnect); }
    bool disableIPv6() const { return settings_->flag(Setting::DisableIPv6); }
    bool systemKillSwitch() const { return settings_->flag(Setting::SystemKillSwitch); }
    const QString& dnsUpstream() const { return settings_->text(Setting::DnsUpstream); }
    const QString& tlsFingerprintOverride() const { return settings_->text(Setting::TlsFingerprintOverride); }
    bool autostart() const { return settings_->flag(Setting::Autostart); }
    bool desktopVpnEnabled() const { return settings_->flag(Setting::DesktopVpn); }

    // A refusal gives the engine's text, also in lastError.
    QCoro::Task<std::optional<QString>> setKillSwitch(bool on) { return change(Setting::KillSwitch, on); }
    QCoro::Task<std::optional<QString>> setDnsUpstream(QString text)
    {
        return change(Setting::DnsUpstream, std::move(text));
    }
    QCoro::Task<std::optional<QString>> setAutostart(bool on) { return change(Setting::Autostart, on); }
    void setDisableIPv6(bool on) { settings_->set(Setting::DisableIPv6, on); }
    void setSystemKillSwitch(bool on) { settings_->set(Setting::SystemKillSwitch, on); }
    void setAutoConnect(bool on) { settings_->set(Setting::AutoConnect, on); }
    void setTlsFingerprintOverride(const QString& text) { settings_->set(Setting::TlsFingerprintOverride, text); }
    void setDesktopVpnEnabled(bool on) { settings_->set(Setting::DesktopVpn, on); }

    // ---- system events ----
    bool networkLost() const { return networkLost_; }
    // A wake recovery is under way; a wake that arrives meanwhile is dropped.
    bool recoveringFromWake() const { return recoveringFromWake_; }
    bool monitorRunning() const { return monitorTimer_ != nullptr; }

    // The reply given for an engine start that ran past `limit`.
    static QString startTimeoutText(bool desktop, std::chrono::milliseconds limit);
    // The same for a stop or a network repair ("stopTunnel", "recoverNetworking").
    static QString callTimeoutText(const char* call, std::chrono::milliseconds limit);

Q_SIGNALS:
    // Any change of what the controller holds: each of the four below also
    // emits it.
    void changed();
    // The connection state, the last error or the time connected.
    void stateChanged();
    // A statistics snapshot, each second while connected.
    void statsChanged();
    // The server list, the active index or a latency.
    void serversChanged();
    // An application-wide tunnel setting.
    void settingsChanged();

private:
    // state machine
    enum class LifeCall { None, Start, Stop, Wake, Reconcile };
    // Queues `work` in the tunnel's lane. With a mark, a call of the same
    // kind that is the last one queued is joined instead.
    QCoro::Task<void> inLife(LifeCall kind, SingleFlight<void>* mark, std::function<QCoro::Task<void>()> work);
    QCoro::Task<void> inLane(std::function<QCoro::Task<void>()> work);
    QCoro::Task<void> doConnect(std::optional<SplitTunnelRules> rules);
    QCoro::Task<void> doDisconnect();
    // connect() and disconnect() without moving the user's wish.
    QCoro::Task<void> startRun(std::optional<SplitTunnelRules> rules);
    QCoro::Task<void> stopRun();
    void noteWish(bool up);
    // The engine's stop within its limit: nullopt once it returned, else why not.
    QCoro::Task<std::optional<QString>> callStop();
    // The state, the monitor, the settings and the statistics of a tunnel
    // that the engine runs (engineRun_).
    QCoro::Task<void> enterConnected();
    void leaveConnected();
    // Compares what the engine has with the wish and the state shown; with
    // `mayCall` (after a late answer) a call corrects a difference. In the
    // lane. `startRefusedBesideStop`: a late stop ended the old tunnel that
    // made the user's start fail meanwhile, so the start is made again.
    QCoro::Task<void> reconcile(bool mayCall, bool startRefusedBesideStop = false);
    // The answer of a call that passed its limit, whenever it comes.
    QCoro::Task<void> lateStart(QFuture<std::optional<QString>> start, TunnelConfig starting,
                                TunnelSettings::Values sent);
    QCoro::Task<void> lateStop(QFuture<std::optional<QString>> stop);
    QCoro::Task<void> lateRepair(QFuture<void> repair);
    void reconcileLate(bool startRefusedBesideStop = false);
    void failNoServer();
    void onSnapshot(const TunnelStats& snapshot);
    void stopStats();
    void setState(TunnelState state);

    // settings
    QCoro::Task<std::optional<QString>> change(Setting setting, TunnelSettings::Value value);
    // Sends the settings changed while the tunnel was not up.
    void catchUpSettings(const char* what);
    void onSettingRefused(const QString& text);

    // system events
    QCoro::Task<void> handleWake(QString reason);
    // The recovery's stop, repair and start, as one call of the lane.
    QCoro::Task<void> recover(bool wasUp, Wish begun);
    void onSystemEvent(SystemEvent event);
    void startConnectivityMonitor();
    void stopConnectivityMonitor();
    QCoro::Task<void> probe(quint64 monitor);

    Clock& clock_;
    std::shared_ptr<NameResolver> resolver_;
    TunnelTimings timings_;
    std::unique_ptr<ServerList> servers_;
    std::unique_ptr<TunnelSettings> settings_;

    // wiring
    QPointer<SplitTunnelProvider> splitTunnel_;
    QPointer<LockProvider> lock_;
    ConnectErrorCallback onConnectError_;
    QMetaObject::Connection systemEventsSubscription_;

    // connection
    TunnelState state_ = TunnelState::Disconnected;
    std::optional<TunnelStats> stats_;
    std::optional<qint64> connectedSince_;
    std::optional<TunnelError> lastError_;
    QString biometricConnectReason_ = QStringLiteral("Authenticate to connect Tarvex VPN");
    SingleFlight<void> connectInFlight_;
    SingleFlight<void> disconnectInFlight_;
    std::unique_ptr<StatsStream> statsSubscription_;
    // The tunnel's lane and the kind of the call queued last.
    Lane life_;
    LifeCall lastQueued_ = LifeCall::None;
    // What the engine has, as its answers tell: a tunnel runs, and the
    // start it last agreed to.
    struct EngineRun {
        TunnelConfig config;
        TunnelSettings::Values sent;
    };
    bool engineUp_ = false;
    std::optional<EngineRun> engineRun_;
    // Calls of the lane that passed their limit and have not answered yet;
    // of them, stops. A start made while a stop was owed may have been
    // refused for the tunnel that stop then ended.
    int lateCalls_ = 0;
    int lateStops_ = 0;
    bool startedBesideLateStop_ = false;
    // The user's wish (see wish()).
    quint64 wishRevision_ = 0;
    bool wantsUp_ = false;
    // See tunnelConfig().
    std::optional<TunnelConfig> runningConfig_;
    // The automatic connect of this run is still owed.
    bool pendingAutoConnect_ = false;

    // system events
    bool networkLost_ = false;
    bool recoveringFromWake_ = false;
    QTimer* monitorTimer_ = nullptr;
    // Numbers the monitor runs; a probe of a stopped run is dropped.
    quint64 monitorRun_ = 0;
};

} // namespace tarvex
