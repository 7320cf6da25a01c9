// The latency, download and upload phases of a speed-test run.

#include "speedtest/SpeedTestPhases.h"

#include "speedtest/SpeedTestFailure.h"
#include "speedtest/Waker.h"

#include <QCoroTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>

namespace tarvex::speedtest {

namespace {

constexpr qint64 kUploadBlockSize = 65'536;
constexpr int kUploadBlocksPerDrain = 8;

// Progress samples of a transfer: at most one per interval, each with the
// rate since the previous sample and the fraction of the phase's duration.
class RateSampler {
public:
    RateSampler(const Clock& clock, const SpeedTestTimings& timings, std::chrono::milliseconds scale,
                OnProgress onProgress)
        : clock_(clock),
          intervalMs_(timings.sampleInterval.count()),
          scaleMs_(scale.count()),
          onProgress_(std::move(onProgress)),
          startUs_(clock.monotonicUs()),
          lastTickUs_(startUs_)
    {
    }

    // Takes a sample when the interval has passed; answers the time it read.
    qint64 sample(qint64 total)
    {
        const qint64 nowUs = clock_.monotonicUs();
        if ((nowUs - lastTickUs_) / 1000 >= intervalMs_) {
            const double seconds = static_cast<double>(nowUs - lastTickUs_) / 1e6;
            const double rate = seconds > 0 ? static_cast<double>(total - lastBytes_) * 8 / 1e6 / seconds : 0;
            peak_ = std::max(peak_, rate);
            const double elapsedMs = static_cast<double>((nowUs - startUs_) / 1000);
            const double fraction = scaleMs_ > 0 ? std::clamp(elapsedMs / static_cast<double>(scaleMs_), 0.0, 1.0) : 1.0;
            if (onProgress_)
                onProgress_(rate, fraction);
            lastBytes_ = total;
            lastTickUs_ = nowUs;
        }
        return nowUs;
    }

    qint64 startUs() const { return startUs_; }
    double peak() const { return peak_; }
    // The mean rate of `total` bytes since the start.
    double mean(qint64 total) const
    {
        const double seconds = static_cast<double>(clock_.monotonicUs() - startUs_) / 1e6;
        return seconds > 0 ? static_cast<double>(total) * 8 / 1e6 / seconds : 0;
    }

private:
    const Clock& clock_;
    qint64 intervalMs_;
    qint64 scaleMs_;
    OnProgress onProgress_;
    qint64 startUs_;
    qint64 lastTickUs_;
    qint64 lastBytes_ = 0;
    double peak_ = 0;
};

// Opens the phase's connection and sends its header.
QCoro::Task<ChunkReader::Ptr> openPhase(const QString& socksListen, quint16 port, std::chrono::milliseconds duration,
                                        const SpeedTestSettings& settings, const Clock& clock)
{
    ChunkReader::Ptr reader = co_await openTunnelSocket(socksListen, port, settings, clock);
    reader->write(modeHeader(headerSeconds(duration)));
    co_await reader->flush(settings.timings.flushLimit);
    co_return reader;
}

} // namespace

double meanOf(const QList<double>& values)
{
    if (values.isEmpty())
        return 0;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

double jitterOf(const QList<double>& roundTripsMs)
{
    if (roundTripsMs.size() < 2)
        return 0;
    QList<double> diffs;
    for (qsizetype i = 1; i < roundTripsMs.size(); ++i)
        diffs.push_back(std::abs(roundTripsMs[i] - roundTripsMs[i - 1]));
    const double mean = meanOf(diffs);
    double squares = 0;
    for (double d : diffs)
        squares += (d - mean) * (d - mean);
    return std::sqrt(squares / static_cast<double>(diffs.size()));
}

QCoro::Task<Latency> runPing(QString socksListen, SpeedTestSettings settings, const Clock& clock)
{
    const SpeedTestTimings& t = settings.timings;
    ChunkReader::Ptr reader =
        co_await openPhase(socksListen, settings.endpoint.latencyPort, t.latencyDuration, settings, clock);

    QList<double> roundTrips;
    for (int exchange = 0; exchange < t.latencyExchanges; ++exchange) {
        QByteArray message(8, '\0');
        qToLittleEndian<qint64>(clock.wallMs() * 1000, message.data());
        const qint64 t0 = clock.monotonicUs();
        reader->write(message);
        co_await reader->flush(t.flushLimit);
        const ChunkReader::Read echo = co_await reader->readExact(8, t.echoLimit);
        const qint64 t1 = clock.monotonicUs();
        if (echo.status == ChunkReader::ReadStatus::timedOut)
            throw SpeedTestFailure::timedOut(t.echoLimit, QStringLiteral("the latency echo"));
        if (echo.status == ChunkReader::ReadStatus::ended)
            break;
        // The first exchange only warms the path.
        if (exchange >= 1)
            roundTrips.push_back(static_cast<double>(t1 - t0) / 1000.0);
        co_await QCoro::sleepFor(t.echoGap);
    }
    if (roundTrips.isEmpty())
        co_return Latency{};
    co_return Latency{meanOf(roundTrips), jitterOf(roundTrips)};
}

QCoro::Task<Rates> runDownload(QString socksListen, OnProgress onProgress, SpeedTestSettings settings,
                               const Clock& clock)
{
    const SpeedTestTimings& t = settings.timings;
    ChunkReader::Ptr reader =
        co_await openPhase(socksListen, settings.endpoint.downloadPort, t.downloadDuration, settings, clock);

    RateSampler sampler(clock, t, t.downloadDuration, std::move(onProgress));
    const qint64 deadlineUs = sampler.startUs() + t.downloadDeadline.count() * 1000;
    qint64 total = 0;
    bool finished = false;
    std::optional<QString> error;
    Waker waker;
    auto finish = [&] {
        finished = true;
        waker.wake();
    };
    reader->takeStream({[&](QByteArrayView chunk) {
                            if (finished)
                                return;
                            total += chunk.size();
                            if (sampler.sample(total) > deadlineUs)
                                finish();
                        },
                        finish,
                        [&](const QString& text) {
                            if (!finished)
                                error = text;
                            finish();
                        }});

    // Reaching the limit ends the phase like the end of the data does.
    const qint64 limitMs = clock.monotonicMs() + t.downloadLimit.count();
    while (!finished) {
        if (!co_await waker.wait(std::chrono::milliseconds(limitMs - clock.monotonicMs())))
            break;
    }
    reader->cancelStream();
    if (error)
        throw SpeedTestFailure(*error);
    co_return Rates{sampler.mean(total), sampler.peak()};
}

QCoro::Task<Rates> runUpload(QString socksListen, OnProgress onProgress, SpeedTestSettings settings,
                             const Clock& clock)
{
    const SpeedTestTimings& t = settings.timings;
    ChunkReader::Ptr reader =
        co_await openPhase(socksListen, settings.endpoint.uploadPort, t.uploadDuration, settings, clock);

    // One block of ordinary pseudo-random bytes, sent again and again.
    QByteArray block(kUploadBlockSize, Qt::Uninitialized);
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(clock.monotonicUs()));
    std::uniform_int_distribution<int> byte(0, 255);
    for (char& c : block)
        c = static_cast<char>(byte(generator));

    RateSampler sampler(clock, t, t.uploadDuration, std::move(onProgress));
    const qint64 deadlineUs = sampler.startUs() + t.uploadDuration.count() * 1000;
    qint64 sent = 0;
    int queued = 0;
    // An endpoint that closes the connection ends the sending; the count it
    // may have sent before closing is still read below.
    while (clock.monotonicUs() < deadlineUs && !reader->ended()) {
        if (reader->failure())
            throw SpeedTestFailure(QStringLiteral("Connection error: ") + *reader->failure());
        reader->write(block);
        queued += 1;
        if (queued < kUploadBlocksPerDrain) {
            // Lets the socket, the progress listeners and the UI run.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        } else {
            co_await reader->flush(t.flushLimit);
            queued = 0;
        }
        sent += kUploadBlockSize;
        sampler.sample(sent);
    }
    co_await reader->flush(t.flushLimit);

    // The endpoint's count of the bytes it received, when it sends one in time.
    qint64 total = sent;
    const ChunkReader::Read count = co_await reader->readExact(8, t.uploadCountLimit);
    if (count.status == ChunkReader::ReadStatus::ok)
        total = static_cast<qint64>(qFromBigEndian<quint64>(count.bytes.constData()));
    co_return Rates{sampler.mean(total), sampler.peak()};
}

} // namespace tarvex::speedtest
