/*
 * Turns the state and results of a speed test into what the screen draws. The functions keep no
 * state: each answer follows from the arguments, so the caller passes the phase, progress and
 * server position afresh each time. One group serves the live run (chips, bar, phase label, big
 * number), the other the finished results (summary, label, time, ranking). Texts go through the
 * bidi helpers so that a number and its unit stay together in right-to-left languages.
 */
#include "ui/screens/speedtest/SpeedTestFormat.h"

#include "l10n/AppLocalizations.h"
#include "l10n/Bidi.h"

#include <algorithm>
#include <numeric>

namespace tarvex::speedtestui {

namespace {

// The position of a measuring phase among the three chips, -1 for the others.
int chipPosition(SpeedTestPhase phase)
{
    switch (phase) {
    case SpeedTestPhase::latency:
        return 0;
    case SpeedTestPhase::download:
        return 1;
    case SpeedTestPhase::upload:
        return 2;
    default:
        return -1;
    }
}

QString twoDigits(int n) { return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n); }

} // namespace

std::array<ChipState, 3> chipStates(bool running, SpeedTestPhase phase)
{
    std::array<ChipState, 3> out{ChipState::Idle, ChipState::Idle, ChipState::Idle};
    // A finished test is no longer running, so the done phase must pass this check to reach the
    // three done chips below.
    if (!running && phase != SpeedTestPhase::done)
        return out;
    if (phase == SpeedTestPhase::done)
        return {ChipState::Done, ChipState::Done, ChipState::Done};
    const int current = chipPosition(phase);
    // A run can be under way with no measuring phase, as before its first progress event; no chip
    // is lit then.
    if (current < 0)
        return out;
    // In the download phase current is 1, which gives Done, Active, Idle.
    for (int i = 0; i < 3; ++i)
        out[static_cast<std::size_t>(i)] = i < current ? ChipState::Done : i == current ? ChipState::Active : ChipState::Idle;
    return out;
}

double globalProgress(SpeedTestPhase phase, double progress, int serverIndex, int serverCount)
{
    double x = 0;
    // Latency takes 0.2 of a server's share, download and upload 0.4 each. Every phase begins
    // where the one before ends, so the bar does not jump: download at 0.5 gives 0.2 + 0.2 = 0.4.
    switch (phase) {
    case SpeedTestPhase::latency:
        x = 0.2 * progress;
        break;
    case SpeedTestPhase::download:
        x = 0.2 + 0.4 * progress;
        break;
    case SpeedTestPhase::upload:
        x = 0.6 + 0.4 * progress;
        break;
    case SpeedTestPhase::done:
        x = 1;
        break;
    case SpeedTestPhase::idle:
    case SpeedTestPhase::error:
        x = 0;
        break;
    }
    if (serverCount <= 1)
        return x;
    // serverIndex counts from 1 and is 0 before the first server, hence the lower bound. The
    // second of four servers, halfway through its upload, gives x = 0.8 and (1 + 0.8) / 4 = 0.45.
    const int before = std::min(std::max(serverIndex - 1, 0), serverCount);
    return (before + x) / serverCount;
}

double barProgress(bool running, SpeedTestPhase phase, double progress, int serverIndex, int serverCount)
{
    if (!running)
        return phase == SpeedTestPhase::done ? 1 : 0;
    return globalProgress(phase, progress, serverIndex, serverCount);
}

bool rateMeasured(SpeedTestPhase phase, double progress)
{
    return (phase == SpeedTestPhase::download || phase == SpeedTestPhase::upload) && progress > 0;
}

Message phaseLabelMessage(SpeedTestPhase phase)
{
    switch (phase) {
    case SpeedTestPhase::idle:
        return TARVEX_MESSAGE(speedTestIdle);
    case SpeedTestPhase::latency:
        return TARVEX_MESSAGE(speedTestPhaseLatency);
    case SpeedTestPhase::download:
        return TARVEX_MESSAGE(speedTestPhaseDownload);
    case SpeedTestPhase::upload:
        return TARVEX_MESSAGE(speedTestPhaseUpload);
    case SpeedTestPhase::done:
        return TARVEX_MESSAGE(speedTestDone);
    case SpeedTestPhase::error:
        return TARVEX_MESSAGE(speedTestErrorLabel);
    }
    // Reached only by a value outside the listed phases; the switch has no default, so a compiler
    // can warn when a new phase is left out.
    return TARVEX_MESSAGE(speedTestIdle);
}

QString formatRate(double mbps) { return QString::number(mbps, 'f', 1); }

QString bigNumber(bool running, double value, std::optional<double> lastDownload, const QString& unit,
                  bool rightToLeft)
{
    const QString number = running ? formatRate(value) : lastDownload ? formatRate(*lastDownload) : QStringLiteral("—");
    return bidi::quantity(number, unit, rightToLeft);
}

QString summaryLine(const SpeedTestSample& sample, const AppLocalizations& m)
{
    // A failed result shows its error alone, whatever figures the sample holds.
    if (sample.error)
        return *sample.error;
    const QString unit = m.speedTestUnit();
    // The milliseconds stand close to their number ("12ms"): one value too.
    const auto ms = [&](double v, int decimals) {
        // The unit is joined without marks of its own, and the whole is then wrapped once.
        return bidi::value(QString::number(v, 'f', decimals) + bidi::withoutMarks(m.speedTestMs()), m);
    };
    const QString gap = QStringLiteral("   ");
    return m.speedTestDownload() + QStringLiteral(": ") + bidi::quantity(formatRate(sample.downloadMbps), unit, m)
        + QLatin1Char('\n') + m.speedTestUpload() + QStringLiteral(": ")
        + bidi::quantity(formatRate(sample.uploadMbps), unit, m) + gap + m.speedTestLatency() + QStringLiteral(": ")
        + ms(sample.latencyMs, 0) + gap + m.speedTestJitter() + QStringLiteral(": ") + ms(sample.jitterMs, 1);
}

QString resultLabel(const SpeedTestResult& result)
{
    return result.serverLabel.isEmpty() ? result.serverAddress : result.serverLabel;
}

QString historyTime(const QDateTime& time)
{
    // The parts are put together by hand with QString::number, so the digits and their order do
    // not follow the system locale.
    const QDateTime t = time.toLocalTime();
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') + twoDigits(d.day())
        + QLatin1Char(' ') + twoDigits(h.hour()) + QLatin1Char(':') + twoDigits(h.minute());
}

QList<int> leaderboardOrder(const QList<SpeedTestResult>& results)
{
    QList<int> order(results.size());
    std::iota(order.begin(), order.end(), 0);
    // Indexes are sorted instead of the results, which keeps the list itself in order of arrival.
    // Means of 50, 80 and 50 give 1, 0, 2. The indexes hold only until the list changes.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return results[a].sample.downloadMbps > results[b].sample.downloadMbps;
    });
    return order;
}

} // namespace tarvex::speedtestui
