#pragma once
// Where the speed-test endpoint answers and the time limits of a run.

#include <QHostAddress>

#include <chrono>

namespace tarvex {

// The endpoint answers behind the engine at a fixed IPv4 address; a direct
// connection (no SOCKS listener) dials it as well.
struct SpeedTestEndpoint {
    QHostAddress address{QStringLiteral("198.18.0.1")};
    quint16 downloadPort = 1;
    quint16 uploadPort = 2;
    quint16 latencyPort = 3;
};

struct SpeedTestTimings {
    using ms = std::chrono::milliseconds;
    ms directConnectLimit{10'000};
    ms socksConnectLimit{5'000};
    ms socksGreetingLimit{5'000};
    ms socksReplyLimit{10'000};
    // Longest wait for queued bytes to be handed to the system.
    ms flushLimit{10'000};

    ms latencyDuration{3'000};   // asked of the endpoint in the header
    int latencyExchanges = 13;   // the first one only warms the path
    ms echoLimit{5'000};
    ms echoGap{80};

    ms downloadDuration{8'000};  // asked of the endpoint; also the scale of the phase's fraction
    ms downloadDeadline{12'000}; // the first chunk after it ends the phase
    ms downloadLimit{14'000};    // longest wait for the phase to end

    ms uploadDuration{8'000};    // asked of the endpoint, time spent sending, scale of the fraction
    ms uploadCountLimit{3'000};  // wait for the endpoint's count of received bytes

    ms sampleInterval{250};      // shortest interval between two progress samples
};

struct SpeedTestSettings {
    SpeedTestEndpoint endpoint;
    SpeedTestTimings timings;
};

} // namespace tarvex
