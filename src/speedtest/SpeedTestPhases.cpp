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

RateSampler::RateSampler(const Clock& clock, std::chrono::milliseconds interval, std::chrono::milliseconds scale,
                         OnProgress onProgress)
    : clock_(clock),
      intervalMs_(interval.count()),
      scaleMs_(scale.count()),
      onProgress_(std::move(onProgress)),
      startUs_(clock.monotonicUs()),
      lastTickUs_(startUs_)
{
}

qint64 RateSampler::sample(qint64 total)
{
    const qint64 nowUs = clock_.monotonicUs();
    if ((nowUs - lastTickUs_) / 1000 >= intervalMs_) {
        const double rate = rateSince(total, nowUs);
        peak_ = std::max(peak_, rate);
        const double elapsedMs = static_cast<double>((nowUs - startUs_) / 1000);
        const double fraction =
            scaleMs_ > 0 ? std::clamp(elapsedMs / static_cast<double>(scaleMs_), 0.0, 1.0) : 1.0;
        if (onProgress_)
            onProgress_(rate, fraction);
        lastBytes_ = total;
        lastTickUs_ = nowUs;
    }
    return nowUs;
}

double RateSampler::rateSince(qint64 total, qint64 nowUs) const
{
    const double seconds = static_cast<double>(nowUs - lastTickUs_) / 1e6;
    return seconds > 0 ? std::max(0.0, static_cast<double>(total - lastBytes_) * 8 / 1e6 / seconds) : 0;
}

Rates RateSampler::finish(qint64 total) const
{
    // One reading of the clock for both figures. The stretch after the last
    // sample counts toward the peak like any other interval, so the peak is
    // never below the mean: the mean is a time-weighted average of the
    // interval rates, and none of it is left out.
    const qint64 nowUs = clock_.monotonicUs();
    const double seconds = static_cast<double>(nowUs - startUs_) / 1e6;
    const double mean = seconds > 0 ? static_cast<double>(total) * 8 / 1e6 / seconds : 0;
    double peak = std::max(peak_, rateSince(total, nowUs));
    // Bytes counted after the last sample with no time gone by (a clock too
    // coarse to tell) belong to the last interval, which the mean then bounds.
    if (nowUs == lastTickUs_ && total > lastBytes_)
        peak = std::max(peak, mean);
    return Rates{mean, peak};
}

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

    RateSampler sampler(clock, t.sampleInterval, t.downloadDuration, std::move(onProgress));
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
    co_return sampler.finish(total);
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

    RateSampler sampler(clock, t.sampleInterval, t.uploadDuration, std::move(onProgress));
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
    co_return sampler.finish(total);
}

} // namespace tarvex::speedtest
