#pragma once
// The tunnel controller: the connection state machine over the engine
// facade, the server list with the application-wide tunnel settings, and the
// handling of sleep, wake and network loss. One instance, created by the
// root, lives as long as the process.
//
// Its code is split by concern: TunnelProvider.cpp (connect, disconnect,
// statistics), TunnelServers.cpp (server list, settings, latency probes),
// TunnelSystemEvents.cpp (system events, wake recovery, connectivity monitor).
//
// Everything runs on the UI thread; engine calls run on workers of their own.
// Operations that wait return QCoro tasks; the *Tunnel/*Server invokables at
// the end of the public part start them for QML without waiting.

#include "core/Async.h"
#include "engine/TunnelConfig.h"
#include "engine/TunnelStats.h"
#include "routing/SplitTunnelRules.h"
#include "tunnel/SystemEvent.h"
#include "tunnel/TunnelError.h"
#include "tunnel/TunnelState.h"

#include <QAbstractItemModel>
#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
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
class ServerListStore;
class SplitTunnelProvider;
class ServerListModel;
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
};

// The host name whose resolution tells whether the network is usable (build setting).
QString connectivityProbeHost();

class TunnelProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarvex::TunnelState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap stats READ statsMap NOTIFY statsChanged)
    Q_PROPERTY(QDateTime connectedSince READ connectedSinceTime NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY stateChanged)
    Q_PROPERTY(QVariantList configs READ configsList NOTIFY serversChanged)
    Q_PROPERTY(int configCount READ configCount NOTIFY serversChanged)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY serversChanged)
    Q_PROPERTY(QString activeLabel READ activeLabel NOTIFY serversChanged)
    Q_PROPERTY(QVariantMap latencies READ latenciesMap NOTIFY serversChanged)
    // The server list as a model updated in place (roles: see ServerListModel).
    Q_PROPERTY(QAbstractItemModel* serverModel READ serverModel CONSTANT)
    Q_PROPERTY(bool killSwitch READ killSwitch WRITE requestKillSwitch NOTIFY settingsChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY settingsChanged)
    Q_PROPERTY(bool disableIPv6 READ disableIPv6 WRITE setDisableIPv6 NOTIFY settingsChanged)
    Q_PROPERTY(bool systemKillSwitch READ systemKillSwitch WRITE setSystemKillSwitch NOTIFY settingsChanged)
    Q_PROPERTY(QString dnsUpstream READ dnsUpstream WRITE requestDnsUpstream NOTIFY settingsChanged)
    Q_PROPERTY(QString tlsFingerprintOverride READ tlsFingerprintOverride WRITE setTlsFingerprintOverride NOTIFY settingsChanged)
    Q_PROPERTY(bool autostart READ autostart WRITE requestAutostart NOTIFY settingsChanged)
    Q_PROPERTY(bool desktopVpnEnabled READ desktopVpnEnabled WRITE setDesktopVpnEnabled NOTIFY settingsChanged)

public:
    // Preference and secret-store keys.
    static constexpr const char* kSavedConfigsKey = "saved_configs";
    static constexpr const char* kActiveIndexKey = "active_config_index";
    static constexpr const char* kFavoritesKey = "favorite_configs";
    static constexpr const char* kManagedKeysKey = "managed_config_keys";
    static constexpr const char* kDesktopVpnKey = "desktop_vpn";
    static constexpr const char* kKillSwitchKey = "kill_switch";
    static constexpr const char* kFingerprintOverrideKey = "tls_fingerprint_override";
    static constexpr const char* kDisableIPv6Key = "disable_ipv6";
    static constexpr const char* kSystemKillSwitchKey = "system_kill_switch";
    static constexpr const char* kDnsUpstreamKey = "dns_upstream";
    static constexpr const char* kAutostartKey = "autostart";
    static constexpr const char* kAutoConnectKey = "auto_connect";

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
    const QString& biometricConnectReason() const { return biometricConnectReason_; }
    // Kept in step with the interface language; an empty text is ignored.
    Q_INVOKABLE void setBiometricConnectReason(const QString& reason);
    // The texts of a system notification; the desktop client shows none.
    Q_INVOKABLE void setVpnNotificationTexts(const QVariantMap& texts);

    // Ends when this connect, or the one it joined, has ended. Without
    // rules, those of the split-tunnel source are used.
    QCoro::Task<void> connect(std::optional<SplitTunnelRules> splitRules = std::nullopt);
    // Ends when the tunnel is down; waits for a connect in flight first.
    QCoro::Task<void> disconnect();
    QCoro::Task<void> toggle();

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

    // Stops the statistics, the system-event subscription and the monitor.
    void dispose();

    // ---- server list and settings ----
    const std::vector<TunnelConfig>& configs() const { return *configs_; }
    int activeIndex() const { return activeIndex_; }
    // The active configuration, when the index names one.
    const TunnelConfig* activeConfig() const;
    // The configuration the tunnel runs on: the one its start was made
    // with, from a successful start until the tunnel is down, also when a
    // sync has since moved the active index or removed that server. None
    // while no tunnel runs.
    const TunnelConfig* tunnelConfig() const { return runningConfig_ ? &*runningConfig_ : nullptr; }
    // The stored list is still being read (the list is empty meanwhile).
    bool serversLoading() const { return loading_.has_value(); }
    const QMap<int, int>& latencies() const { return latencies_; }
    bool isManaged(const QString& serverKey) const { return managedKeys_.contains(serverKey); }
    // Changes whenever the list or which of its servers are managed changes
    // (not for latencies, the active index or the settings): a cheap test
    // for listeners of changed() that care only about the list.
    quint64 listRevision() const { return listRevision_; }
    // The server text up to its first colon.
    static QString configLabel(const TunnelConfig& config);

    // Reads the list and the settings, with the migrations of older data.
    // The stored list is read and parsed on a worker; changes of the list
    // asked for meanwhile wait for the load. Each of these changes is done
    // by the time its task is first suspended, unless a load is running.
    QCoro::Task<void> loadConfig();
    QCoro::Task<void> selectConfig(int index);
    // Appends a server; true once the list holding it is stored. A list
    // that could not be stored takes the server out again, so that what the
    // list shows is what the next start finds.
    QCoro::Task<bool> addConfig(TunnelConfig config);
    // Empties the server list (sign-out, forgotten PIN); the settings stay.
    QCoro::Task<void> resetAccountState();
    // Merges the account's servers into the list; servers added by the user stay.
    QCoro::Task<void> syncManagedConfigs(std::vector<TunnelConfig> incoming);
    // Resolves once every change of the list asked for so far is stored.
    QFuture<void> whenStored() const;
    // The automatic connect, at most once per run.
    QCoro::Task<void> tryAutoConnect();
    // Probes every server in turn and stores the latencies.
    QCoro::Task<void> pingAllServers();

    bool killSwitch() const { return killSwitch_; }
    bool autoConnect() const { return autoConnect_; }
    bool disableIPv6() const { return disableIPv6_; }
    bool systemKillSwitch() const { return systemKillSwitch_; }
    const QString& dnsUpstream() const { return dnsUpstream_; }
    const QString& tlsFingerprintOverride() const { return tlsFingerprintOverride_; }
    bool autostart() const { return autostart_; }
    bool desktopVpnEnabled() const { return desktopVpnEnabled_; }

    // The kill switch and the DNS upstream also reach a connected tunnel:
    // the engine is asked first and the value is stored once it agrees. A
    // refusal gives the engine's text (also in lastError) and leaves the old
    // value, shown and stored. A change made while connecting is sent once
    // the tunnel is up, and its task ends with the engine's answer then (or
    // when the connect fails and the value waits for the next start), so a
    // refusal reaches whoever made the change. Nullopt when the change
    // stands, or when a later change of the same setting replaced it.
    QCoro::Task<std::optional<QString>> setKillSwitch(bool on);
    QCoro::Task<std::optional<QString>> setDnsUpstream(QString text);
    // Shown at once; installed or removed through the engine, one change at
    // a time in the order asked for, so that the switch, the preference and
    // the system end with the last change asked for (a change replaced
    // before its turn is not made). A refusal of the last change puts back
    // what the system has and gives the engine's text (also in lastError);
    // nullopt when the change stands or a later one replaced it.
    QCoro::Task<std::optional<QString>> setAutostart(bool on);
    void setDisableIPv6(bool on);
    void setSystemKillSwitch(bool on);
    void setAutoConnect(bool on);
    void setTlsFingerprintOverride(const QString& text);
    void setDesktopVpnEnabled(bool on);

    // ---- system events ----
    bool networkLost() const { return networkLost_; }
    // A wake recovery is under way; a wake that arrives meanwhile is dropped.
    bool recoveringFromWake() const { return recoveringFromWake_; }
    bool monitorRunning() const { return monitorTimer_ != nullptr; }

    // ---- for QML: start the operation without waiting ----
    Q_INVOKABLE void connectTunnel();
    Q_INVOKABLE void disconnectTunnel();
    Q_INVOKABLE void toggleTunnel();
    Q_INVOKABLE void selectServer(int index);
    Q_INVOKABLE void pingServers();
    Q_INVOKABLE QVariant latencyAt(int index) const;
    Q_INVOKABLE QString labelAt(int index) const;
    void requestKillSwitch(bool on);
    void requestDnsUpstream(const QString& text);
    void requestAutostart(bool on);

    // What the screens read (credentials are left out).
    QVariantMap statsMap() const;
    QDateTime connectedSinceTime() const;
    // The log's form of the last error (the engine's text as it stands).
    QString lastErrorText() const { return lastError_ ? lastError_->text() : QString(); }
    QVariantList configsList() const;
    int configCount() const { return static_cast<int>(configs_->size()); }
    QString activeLabel() const;
    QVariantMap latenciesMap() const;
    QAbstractItemModel* serverModel() const;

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
    using FlightSlot = SingleFlight<void> TunnelProvider::*;
    // Runs `work` as the only operation of its kind: joins one of the same
    // kind that runs, and waits for one of the other kind to end first.
    QCoro::Task<void> runAlone(FlightSlot mine, FlightSlot other, std::function<QCoro::Task<void>()> work);
    QCoro::Task<void> doConnect(std::optional<SplitTunnelRules> rules);
    QCoro::Task<void> doDisconnect();
    // connect() and disconnect() without moving the user's wish.
    QCoro::Task<void> startRun(std::optional<SplitTunnelRules> rules);
    QCoro::Task<void> stopRun();
    void noteWish(bool up);
    QCoro::Task<void> stopLateStart(QFuture<std::optional<QString>> start, quint64 attempt);
    void failNoServer();
    void onSnapshot(const TunnelStats& snapshot);
    void stopStats();
    void setState(TunnelState state);

    // server list
    // Brings the list model in step with the list; then serversChanged().
    void serversMoved();
    // Brings one row of the list model in step (a latency, the active server).
    void serverRowChanged(int index);
    // The list, to be changed (see configs_).
    std::vector<TunnelConfig>& editConfigs();
    void loadDesktopVpnPref();
    void refreshAutostart();
    QCoro::Task<void> waitForLoad();
    QFuture<bool> persist();
    // Takes the server at `index` out of the list, with its latency, and
    // stores the list.
    void removeConfigAt(int index);
    void sortByFavorites();
    int indexOfKey(const QString& key) const;

    // system events
    QCoro::Task<void> handleWake(QString reason);
    void onSystemEvent(SystemEvent event);
    void startConnectivityMonitor();
    void stopConnectivityMonitor();
    QCoro::Task<void> probe(quint64 monitor);

    PreferenceStore& prefs_;
    std::unique_ptr<ServerListStore> servers_;
    Clock& clock_;
    std::shared_ptr<NameResolver> resolver_;
    TunnelTimings timings_;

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
    // Engine starts are numbered; the last one that brought the tunnel up.
    quint64 startAttempts_ = 0;
    quint64 upAttempt_ = 0;
    // The start whose engine call is under way; 0 when none.
    quint64 startingAttempt_ = 0;
    // The user's wish (see wish()).
    quint64 wishRevision_ = 0;
    bool wantsUp_ = false;
    // What the running tunnel was last given: the start's values, then each
    // change it accepted. Changes made while connecting are sent after.
    struct EngineSettings {
        bool killSwitch = false;
        QString dnsUpstream;
    };
    std::optional<EngineSettings> engineSettings_;
    // See tunnelConfig().
    std::optional<TunnelConfig> runningConfig_;
    // A change made while the tunnel was coming up, whose maker waits for
    // the engine's answer to it.
    using PendingChange = std::shared_ptr<QPromise<std::optional<QString>>>;
    PendingChange pendingKillSwitch_;
    PendingChange pendingDnsUpstream_;
    // Waits for the answer to a change made while connecting.
    QCoro::Task<std::optional<QString>> awaitTunnelTaking(PendingChange TunnelProvider::*slot);
    // Tells the waiting maker the answer and forgets the change.
    static void settle(PendingChange& slot, std::optional<QString> answer);
    QCoro::Task<std::optional<QString>> sendKillSwitch(bool on, bool old);
    QCoro::Task<std::optional<QString>> sendDnsUpstream(QString text, QString old);
    // Sends the settings changed while the tunnel was not up.
    QCoro::Task<void> catchUpEngineSettings();

    // server list and settings
    // Never null. Each change of the list is stored by handing this list to
    // the store's worker, which serialises it while this thread goes on; a
    // change made before the worker has let go of it copies it first
    // (editConfigs), so the worker always writes one consistent list.
    std::shared_ptr<std::vector<TunnelConfig>> configs_ = std::make_shared<std::vector<TunnelConfig>>();
    int activeIndex_ = -1;
    ServerListModel* serverModel_ = nullptr;
    // Set while loadConfig waits for the stored list.
    std::optional<QFuture<void>> loading_;
    QMap<int, int> latencies_;
    // A newer sweep of the latencies replaces the one under way (the list
    // it walks may have been replaced too), so two never run side by side.
    LatestWins<void> sweeps_;
    // Sweeps started so far, and the list revision the newest one began on.
    quint64 sweepsStarted_ = 0;
    quint64 sweptRevision_ = 0;
    QSet<QString> favorites_;
    QSet<QString> managedKeys_;
    quint64 listRevision_ = 0;
    bool pendingAutoConnect_ = false;
    bool killSwitch_ = false;
    bool autoConnect_ = false;
    bool disableIPv6_ = true;
    bool systemKillSwitch_ = false;
    QString dnsUpstream_ = QStringLiteral("1.1.1.1:53");
    QString tlsFingerprintOverride_;
    bool autostart_ = false;
    // Whether the system starts the client, as last known (loaded, asked of
    // the engine, or set by a change it made).
    bool autostartInstalled_ = false;
    // Changes asked for so far; the end of the last one's turn.
    quint64 autostartRequests_ = 0;
    std::optional<QFuture<void>> autostartTurns_;
    bool desktopVpnEnabled_ = false;

    // system events
    bool networkLost_ = false;
    bool recoveringFromWake_ = false;
    QTimer* monitorTimer_ = nullptr;
    // Numbers the monitor runs; a probe of a stopped run is dropped.
    quint64 monitorRun_ = 0;
};

} // namespace tarvex
