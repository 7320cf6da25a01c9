#pragma once
// A tunnel controller over in-memory stores, a fake clock and a fake
// resolver, driving the stand-in engine that the test program loads from its
// own folder.

#include "fakes/EngineStandin.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeNameResolver.h"
#include "fakes/MemorySecretStore.h"

#include "engine/TunnelConfig.h"
#include "platform/PreferenceStore.h"
#include "tunnel/TunnelProvider.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QTest>

#include <memory>

namespace tarvex::test {

using namespace std::chrono_literals;

inline TunnelTimings fastTimings()
{
    TunnelTimings t;
    t.startLimit = 400ms;
    t.statsPeriod = 30ms;
    t.pingLimit = 2s;
    t.pingDelayAfterLoad = 1h; // tests start probes themselves
    t.probePeriod = 30ms;
    t.stopLimit = 300ms;
    t.repairLimit = 300ms;
    return t;
}

// A server on this machine; the listener takes any free port.
inline TunnelConfig localServer(const QString& server = QStringLiteral("127.0.0.1:443"))
{
    TunnelConfig c;
    c.server = server;
    c.sni = QStringLiteral("sni.") + server.section(QLatin1Char(':'), 1);
    c.listen = QStringLiteral("127.0.0.1:0");
    c.userId = QStringLiteral("u-1");
    c.psk = QStringLiteral("psk-secret");
    return c;
}

struct TunnelFixture {
    explicit TunnelFixture(TunnelTimings timings = fastTimings())
        : tunnel(std::make_unique<TunnelProvider>(prefs, secrets, clock, resolver, timings))
    {
    }

    void wait(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
    template<typename T>
    T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    // Until the list's writes have reached the store.
    void stored() { tunnel->whenStored().waitForFinished(); }

    PreferenceStore prefs; // in memory
    MemorySecretStore secrets; // the server list's own store
    FakeClock clock;
    std::shared_ptr<FakeNameResolver> resolver = std::make_shared<FakeNameResolver>();
    std::unique_ptr<TunnelProvider> tunnel;
};

// Calls of one export of the stand-in, oldest first.
inline Json calls(const char* exportName)
{
    return EngineStandin::calls(exportName);
}

inline int count(const char* exportName)
{
    return static_cast<int>(calls(exportName).size());
}

inline std::uint64_t seqOf(const Json& call)
{
    return call["seq"].get<std::uint64_t>();
}

inline std::uint64_t doneOf(const Json& call)
{
    return call["done"].is_null() ? 0 : call["done"].get<std::uint64_t>();
}

} // namespace tarvex::test

// Compares a JSON value with an expected one through their text forms.
#define JCOMPARE(actual, expected) QCOMPARE(tarvex::json::writeQ(actual), tarvex::json::writeQ(tarvex::Json(expected)))
