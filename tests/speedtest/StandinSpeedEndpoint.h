#pragma once
// Speed-test runs through the stand-in engine's built-in endpoint, made
// short: the endpoint's requested second is shortened, and the run's phases
// are timed to match, so a whole run takes well under a second.

#include "fakes/EngineStandin.h"
#include "speedtest/SpeedTestSettings.h"

namespace tarvex::test {

// One requested second of the stand-in's endpoint lasts this long.
inline constexpr int kStandinSecondMs = 150;

// Starts the stand-in afresh with its endpoint's short second.
inline void resetStandinSpeedEndpoint()
{
    EngineStandin::reset();
    EngineStandin::set({{"speed", {{"second_ms", kStandinSecondMs}}}});
}

// Phases of one requested second each, sampled a few times.
inline SpeedTestTimings standinRunTimings()
{
    using namespace std::chrono_literals;
    SpeedTestTimings t;
    t.latencyExchanges = 4;
    t.echoGap = 5ms;
    t.downloadDuration = 150ms;
    t.downloadDeadline = 150ms;
    t.downloadLimit = 400ms;
    t.uploadDuration = 150ms;
    t.uploadCountLimit = 400ms;
    t.sampleInterval = 40ms;
    return t;
}

} // namespace tarvex::test
