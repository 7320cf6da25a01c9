#pragma once
// The asynchronous facade over the native tunnel engine that all other code
// uses. Worker operations run the engine call on a short-lived thread of
// their own and are awaited as tasks; connection tests share a few reused
// threads among themselves instead (ProbeWorkers.h). Direct operations call
// the engine on the calling thread (the UI thread) and must stay quick.
//
// "None on success": an empty engine reply gives std::nullopt, any other
// reply is returned unchanged as the error text. Where an operation passes a
// failure to its caller, it throws (TarvexFFIError when the library or an
// export is missing).

#include "engine/ConnectionTestResult.h"
#include "engine/TunnelConfig.h"
#include "engine/TunnelStats.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvex {

// A statistics stream for one subscriber: once listened to, it reads the
// engine's statistics every period (the first time one period after
// listening) and emits each snapshot it gets; failed reads are skipped.
// Cancelling it, or destroying it, stops the polling.
class StatsStream final : public QObject {
    Q_OBJECT
public:
    explicit StatsStream(std::chrono::milliseconds period = std::chrono::seconds(1), QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StatsStream)

    // Starts polling; a stream is listened to once (later calls do nothing).
    void listen();
    void cancel();
    bool isListening() const { return timer_.isActive(); }

Q_SIGNALS:
    void snapshot(const tarvex::TunnelStats& stats);

private:
    QTimer timer_;
    bool used_ = false;
};

struct ConnectionTestOptions {
    QString psk;
    QString transport;
};

class TarvexBridge final {
public:
    TarvexBridge() = delete;

    // ---- worker operations ----
    // Logs the start and its result; every failure comes back as the error text.
    static QCoro::Task<std::optional<QString>> startTunnel(TunnelConfig config);
    static QCoro::Task<std::optional<QString>> startDesktopVPN(TunnelConfig config);
    static QCoro::Task<std::optional<QString>> stopTunnel();
    static QCoro::Task<std::optional<QString>> setKillSwitch(bool enabled);
    static QCoro::Task<std::optional<QString>> setDnsUpstream(QString upstream);
    // Transport "obfs" with a pre-shared key uses the engine's full test;
    // every failure gives latency -1 with its text.
    static QCoro::Task<ConnectionTestResult> testConnection(QString server, QString sni, QString fingerprint,
                                                            ConnectionTestOptions options = {});
    static QCoro::Task<std::optional<QString>> installAutostart();
    static QCoro::Task<std::optional<QString>> uninstallAutostart();
    // The reply is ignored; a failure is only logged.
    static QCoro::Task<void> recoverNetworking();

    // ---- direct operations ----
    // None for an empty reply, "{}", a malformed reply or a failing call.
    static std::optional<TunnelStats> getStats();
    static std::unique_ptr<StatsStream> statsStream(std::chrono::milliseconds period = std::chrono::seconds(1));
    static QString getConnectionState();
    // The empty text when there is none or the call fails.
    static QString getListenAddr();
    static QString getPolicyStatus();
    static std::optional<QString> setPolicyCategoryEnabled(const QString& code, bool enabled);
    // A failure comes back as the error text.
    static std::optional<QString> setUserPolicyOverlay(bool disabled, const QString& overlayJson);
    static bool isAutostartInstalled();

    // An empty reply is success (none); any other reply is the error text.
    static std::optional<QString> mapReply(const QString& reply);
};

} // namespace tarvex
