#pragma once
// Test helpers for code that talks to the stand-in backend in-process.

#include "standins/backend/StandinBackend.h"
#include "fakes/TaskRunner.h"

#include <QNetworkProxy>

namespace tarvex::test {

// A stand-in backend on an ephemeral 127.0.0.1 port, seeded with the demo
// seed (a test may seed another). Proxies are off for the whole process.
class BackendHarness {
public:
    explicit BackendHarness(standin::Mount mount = standin::Mount::Both)
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        seeded_ = backend.seedFromFile(standin::StandinBackend::demoSeedPath(), &error);
        if (!seeded_)
            qWarning("demo seed: %s", qPrintable(error));
        started_ = backend.start(0, mount);
    }
    bool ready() const { return seeded_ && started_; }

    standin::StandinBackend backend;

    static constexpr const char* kDemoEmail = "demo@tarvex.test";
    static constexpr const char* kDemoPassword = "tarvex-demo-2026";
    // The same account's anonymous sign-in, as the README gives it.
    static constexpr const char* kDemoAccountNumber = "D3MQ-K7TX";
    static constexpr const char* kDemoPassphrase = "amber-birch-cedar-delta-ember";

private:
    bool seeded_ = false;
    bool started_ = false;
};

} // namespace tarvex::test
