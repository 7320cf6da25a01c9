#pragma once
// Rules of the speed-test screen: what the card, the chips, the progress bar
// and the result rows show.

#include "speedtest/SpeedTestProgress.h"
#include "speedtest/SpeedTestResult.h"
#include "ui/Messages.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tarvex {
class AppLocalizations;
}

namespace tarvex::speedtestui {

enum class ChipState { Idle, Active, Done };

// The latency, download and upload chips. While a test runs, the chips
// before the current phase are done and its own is active. Once a test has
// run to its end ("Done") all three are done; else, stopped or not yet run,
// all are idle.
std::array<ChipState, 3> chipStates(bool running, SpeedTestPhase phase);

// The bar while a test runs: the phase's share of one server, and that
// server's share of all of them.
double globalProgress(SpeedTestPhase phase, double progress, int serverIndex, int serverCount);
// The bar as shown: the above while running; full once a test has run to
// its end, empty before one and after Stop.
double barProgress(bool running, SpeedTestPhase phase, double progress, int serverIndex, int serverCount);

// Whether the phase under way has measured a rate yet: the download and the
// upload from their first sample on. Before it (the latency phase, the
// start of each) the rate is not known, rather than 0.
bool rateMeasured(SpeedTestPhase phase, double progress);

// The message of the phase label.
Message phaseLabelMessage(SpeedTestPhase phase);

// A rate with one decimal and a point: "12.3".
QString formatRate(double mbps);

// The big number: the live rate while running (`running`: and measured),
// else the last result's download mean, else "—"; then a space and the unit
// ("— Mbps" has one), as one value (l10n/Bidi.h).
QString bigNumber(bool running, double value, std::optional<double> lastDownload, const QString& unit,
                  bool rightToLeft);

// The result's error text, or its two lines of figures.
QString summaryLine(const SpeedTestSample& sample, const AppLocalizations& m);

// The server label of a result, its address when the label is empty.
QString resultLabel(const SpeedTestResult& result);

// "2026-03-07 09:05" in local time.
QString historyTime(const QDateTime& time);

// Indexes of `results` by download mean, highest first; equal means keep
// their order of arrival.
QList<int> leaderboardOrder(const QList<SpeedTestResult>& results);

} // namespace tarvex::speedtestui
