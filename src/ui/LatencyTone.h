#pragma once
// How a measured latency reads, for every screen that colours one. The
// trust card and the list of locations keep different bands (the card only
// warns from 200 ms on, the list grades a pick among many servers more
// finely) and read a failed probe differently (an alarm for the server in
// use, a muted "n/a" for one of many), so each names its scale here; the
// rule that turns a latency into a verdict and a tone is this one.

#include "ui/Tone.h"

#include <limits>

namespace tarvex::latency {

enum class Verdict { Failed, Good, Slow, VerySlow };

struct Scale {
    int failedUpToMs;     // a result at or below this is a failed probe
    int slowFromMs;       // amber from here on
    int verySlowFromMs;   // red from here on
    Tone::Value failedTone;
};

// The connected server's trust card: a probe that answered took at least
// 1 ms, so 0 and -1 are failures; no red band.
inline constexpr Scale kTrustCard{0, 200, std::numeric_limits<int>::max(), Tone::Bad};
// The locations list: -1 marks a probe that failed; 0 ms is a (local) answer.
inline constexpr Scale kLocations{-1, 80, 160, Tone::Muted};

constexpr Verdict verdict(int latencyMs, const Scale& scale)
{
    if (latencyMs <= scale.failedUpToMs)
        return Verdict::Failed;
    if (latencyMs >= scale.verySlowFromMs)
        return Verdict::VerySlow;
    return latencyMs >= scale.slowFromMs ? Verdict::Slow : Verdict::Good;
}

constexpr Tone::Value tone(int latencyMs, const Scale& scale)
{
    switch (verdict(latencyMs, scale)) {
    case Verdict::Failed:
        return scale.failedTone;
    case Verdict::Good:
        return Tone::Good;
    case Verdict::Slow:
        return Tone::Warn;
    case Verdict::VerySlow:
        return Tone::Bad;
    }
    return Tone::Muted;
}

} // namespace tarvex::latency
