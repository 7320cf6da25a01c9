#pragma once
// Measures latency, jitter, download and upload rates through the running
// tunnel, against the speed-test endpoint behind the engine, and keeps the
// history of successful runs.
//
// The service holds no state of its own between runs; every screen makes
// its own. A run keeps copies of what it needs, so it goes on to its end
// (and stores its result) even when the service or its listener is gone.
// The preference store and the clock must outlive every run.

#include "core/Clock.h"
#include "speedtest/SpeedTestHistory.h"
#include "speedtest/SpeedTestProgress.h"
#include "speedtest/SpeedTestResult.h"
#include "speedtest/SpeedTestSettings.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace tarvex {

class PreferenceStore;

class SpeedTestService final {
public:
    using OnResult = std::function<void(const SpeedTestResult&)>;
    // Whether the tunnel that a run measures (through `socksListen`, or
    // straight when it is empty) is still up.
    using TunnelCheck = std::function<bool(const QString& socksListen)>;

    explicit SpeedTestService(PreferenceStore& prefs, SpeedTestSettings settings = {},
                              const Clock& clock = SystemClock::instance());

    // The engine's local SOCKS5 listen address (host:port), empty when the
    // engine has none.
    QCoro::Task<QString> resolveSocksListen() const;

    // Starts a run and returns its progress stream at once. `socksListen` is
    // the engine's listen address (host:port), empty to connect straight to
    // the endpoint. `onResult` gets the run's result exactly once; a
    // successful result is then stored in the history.
    SpeedTestProgressStream* run(QString socksListen, QString serverLabel, QString serverAddress,
                                 OnResult onResult) const;

    // Asked at the end of every phase of the runs started afterwards: a
    // phase that ends while the tunnel is down was cut short by the drop
    // (a reset reads as the end of the data, unsent bytes as sent), so the
    // run fails instead of giving a result. Without a check every phase
    // counts as it ends.
    void setTunnelCheck(TunnelCheck check) { tunnelCheck_ = std::move(check); }

    QCoro::Task<QList<SpeedTestResult>> loadHistory() const;
    QCoro::Task<void> clearHistory() const;

    const SpeedTestSettings& settings() const { return settings_; }

private:
    PreferenceStore& prefs_;
    SpeedTestSettings settings_;
    const Clock& clock_;
    TunnelCheck tunnelCheck_;
};

} // namespace tarvex
