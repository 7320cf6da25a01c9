#pragma once
// The three measuring phases of a speed-test run and the connections they
// open. Used by SpeedTestService; tests drive them one by one.
//
// Every phase reads time from the clock it is given and waits on real timers,
// so it needs a clock that moves with real time.

#include "core/Clock.h"
#include "speedtest/ChunkReader.h"
#include "speedtest/SpeedTestSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace tarvex::speedtest {

// The 4-byte header that starts every test connection: 0x01, the phase's
// duration in whole seconds clamped to 1..30, 0x00, 0x00.
QByteArray modeHeader(int seconds);
// A duration as the whole seconds the header asks for (rounded up).
int headerSeconds(std::chrono::milliseconds duration);

// Population standard deviation of the differences between successive
// round trips; 0 with fewer than two round trips.
double jitterOf(const QList<double>& roundTripsMs);
double meanOf(const QList<double>& values);

// A connection to the endpoint's `port`: straight to the endpoint's address
// when `socksListen` is empty, else through the SOCKS5 listener there.
QCoro::Task<ChunkReader::Ptr> openTunnelSocket(QString socksListen, quint16 port, SpeedTestSettings settings,
                                               const Clock& clock);
// The SOCKS5 (no authentication) handshake with a CONNECT to the endpoint's `port`.
QCoro::Task<ChunkReader::Ptr> openViaSocks5(QString socksListen, quint16 port, SpeedTestSettings settings,
                                            const Clock& clock);

struct Latency {
    double meanMs = 0;
    double jitterMs = 0;
};
struct Rates {
    double meanMbps = 0;
    double peakMbps = 0;
};
// Called with the rate of the last sampling interval (Mbps) and the phase's fraction 0..1.
using OnProgress = std::function<void(double rate, double fraction)>;

// Progress samples of a transfer: at most one per interval, each with the
// rate since the previous sample and the fraction of the phase's duration
// (`scale`); at the end, the phase's mean and peak rates.
class RateSampler {
public:
    RateSampler(const Clock& clock, std::chrono::milliseconds interval, std::chrono::milliseconds scale,
                OnProgress onProgress);

    // Takes a sample when the interval has passed; answers the time it read (us).
    qint64 sample(qint64 total);
    // The mean of `total` bytes since the start, and the highest interval
    // rate, the stretch since the last sample included.
    Rates finish(qint64 total) const;

    qint64 startUs() const { return startUs_; }

private:
    double rateSince(qint64 total, qint64 nowUs) const;

    const Clock& clock_;
    qint64 intervalMs_;
    qint64 scaleMs_;
    OnProgress onProgress_;
    qint64 startUs_;
    qint64 lastTickUs_;
    qint64 lastBytes_ = 0;
    double peak_ = 0;
};

QCoro::Task<Latency> runPing(QString socksListen, SpeedTestSettings settings, const Clock& clock);
QCoro::Task<Rates> runDownload(QString socksListen, OnProgress onProgress, SpeedTestSettings settings,
                               const Clock& clock);
QCoro::Task<Rates> runUpload(QString socksListen, OnProgress onProgress, SpeedTestSettings settings,
                             const Clock& clock);

} // namespace tarvex::speedtest
