/*
 * Runs a speed test as a coroutine that nobody awaits: latency, download and upload follow one
 * another, and a tunnel check after each decides whether its numbers count. The first failure
 * skips the remaining phases and becomes a failed sample. Progress travels through the stream and
 * the outcome through the callback, so either can be absent without stopping the run. Only a
 * successful result goes on to the history, which is reached through a short-lived
 * SpeedTestHistory on the shared preference store.
 */
#include "speedtest/SpeedTestService.h"

#include "engine/TarvexBridge.h"

#include "speedtest/Log.h"
#include "speedtest/SpeedTestFailure.h"
#include "speedtest/SpeedTestPhases.h"

#include <QCoroTimer>
#include <QPointer>

namespace tarvex {

namespace {

// Passed to the coroutine by value, so the strings, callbacks and settings live in its frame
// across every wait. The store and the clock are only pointed to.
struct RunInputs {
    QString socksListen;
    QString serverLabel;
    QString serverAddress;
    SpeedTestService::OnResult onResult;
    SpeedTestService::TunnelCheck tunnelUp;
    SpeedTestSettings settings;
    PreferenceStore* prefs;
    const Clock* clock;
    quint64 generation;  // SpeedTestHistory::generation() at the start
};

QCoro::Task<void> execute(QPointer<SpeedTestProgressStream> stream, RunInputs in)
{
    // Listeners connect after `run` returns; the first event comes later.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    const Clock& clock = *in.clock;
    // The stream may be deleted during a wait; its QPointer is then null, the event is dropped and
    // the run continues.
    auto emitEvent = [&stream](SpeedTestPhase phase, double value, double progress) {
        if (stream)
            stream->emitProgress(SpeedTestProgress{phase, value, progress});
    };
    // Reads the clock when called, so the timestamp is the moment of the outcome and not of the
    // start.
    auto resultWith = [&](SpeedTestSample sample) {
        return SpeedTestResult{QDateTime::fromMSecsSinceEpoch(clock.wallMs(), Qt::LocalTime), 0, in.serverLabel,
                               in.serverAddress, std::move(sample)};
    };

    // A phase the tunnel's drop cut short is no measurement.
    auto checkTunnel = [&in](const char* phase) {
        if (in.tunnelUp && !in.tunnelUp(in.socksListen))
            throw SpeedTestFailure::raised(QStringLiteral("the tunnel went down during the ") + QLatin1String(phase));
    };

    // The outcome is only recorded inside the try block and reported after it. An exception thrown
    // by the callback is therefore not taken for a failed measurement, which would call it a
    // second time.
    std::optional<SpeedTestResult> result;
    QString failure;
    try {
        emitEvent(SpeedTestPhase::latency, 0, 0);
        const speedtest::Latency latency = co_await speedtest::runPing(in.socksListen, in.settings, clock);
        checkTunnel("latency test");

        emitEvent(SpeedTestPhase::download, 0, 0);
        // The progress callback refers to locals of this coroutine, which stay alive because the
        // phase is awaited here.
        const speedtest::Rates down = co_await speedtest::runDownload(
            in.socksListen, [&](double rate, double fraction) { emitEvent(SpeedTestPhase::download, rate, fraction); },
            in.settings, clock);
        checkTunnel("download");

        emitEvent(SpeedTestPhase::upload, 0, 0);
        const speedtest::Rates up = co_await speedtest::runUpload(
            in.socksListen, [&](double rate, double fraction) { emitEvent(SpeedTestPhase::upload, rate, fraction); },
            in.settings, clock);
        checkTunnel("upload");

        SpeedTestSample sample;
        sample.downloadMbps = down.meanMbps;
        sample.downloadPeakMbps = down.peakMbps;
        sample.uploadMbps = up.meanMbps;
        sample.uploadPeakMbps = up.peakMbps;
        sample.latencyMs = latency.meanMs;
        sample.jitterMs = latency.jitterMs;
        result = resultWith(std::move(sample));
    } catch (const SpeedTestFailure& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }

    if (result) {
        // The callback comes first, then the final event, then the store. A listener that loads
        // the history directly while handling the done event does not find this run there yet.
        if (in.onResult)
            in.onResult(*result);
        emitEvent(SpeedTestPhase::done, 0, 0);
        // Passes the generation read when the run was started, not the one current now.
        SpeedTestHistory(*in.prefs, clock).add(*result, in.generation);
    } else {
        qCInfo(lcSpeedTest).noquote() << "speed test failed:" << failure;
        if (in.onResult)
            in.onResult(resultWith(SpeedTestSample::failed(failure)));
        emitEvent(SpeedTestPhase::error, 0, 0);
    }
    // Both outcomes end here; closing the stream also schedules its deletion, so it must come
    // after the last event.
    if (stream)
        stream->close();
}

} // namespace

SpeedTestService::SpeedTestService(PreferenceStore& prefs, SpeedTestSettings settings, const Clock& clock)
    : prefs_(prefs), settings_(std::move(settings)), clock_(clock)
{
}

QCoro::Task<QString> SpeedTestService::resolveSocksListen() const { co_return TarvexBridge::getListenAddr(); }

SpeedTestProgressStream* SpeedTestService::run(QString socksListen, QString serverLabel, QString serverAddress,
                                               OnResult onResult) const
{
    // It has no parent: the run disposes of it by closing it, and the caller must not delete it.
    auto* stream = new SpeedTestProgressStream();
    // The returned task is dropped, yet the coroutine goes on by itself. It runs only to its first
    // wait before control returns, so the caller gets the stream before any event is emitted.
    execute(stream, RunInputs{std::move(socksListen), std::move(serverLabel), std::move(serverAddress),
                              std::move(onResult), tunnelCheck_, settings_, &prefs_, &clock_,
                              SpeedTestHistory::generation()});
    return stream;
}

QCoro::Task<QList<SpeedTestResult>> SpeedTestService::loadHistory() const
{
    co_return SpeedTestHistory(prefs_, clock_).load();
}

QCoro::Task<void> SpeedTestService::clearHistory() const
{
    SpeedTestHistory(prefs_, clock_).clear();
    co_return;
}

} // namespace tarvex
