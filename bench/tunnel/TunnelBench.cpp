// Times the two server-list operations that touch every server: the merge of
// the account's servers (syncManagedConfigs, run on each configuration
// change) and the load at start-up (loadConfig), each with 5,000 servers
// over the real file-backed stores. What is timed is how long each keeps the
// UI thread busy (the sealed list is read and written on workers, the
// preferences by their store's writer); the median of a sync must stay under
// 5 ms and of a load under 10 ms. The whole load, worker included, and the
// time until a sync's list is stored are reported beside them, and so is the
// binder's look at a new configuration (conversion, change key and test); its
// look at every other notification must stay under 5 ms.

#include "account/ConfigNodes.h"
#include "core/Clock.h"
#include "core/Memory.h"
#include "engine/TarvexFFI.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "tunnel/TunnelProvider.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarvex;

namespace {

constexpr int kServers = 5000;

// The longest each may keep the UI thread busy (median).
// None: reported only.
double limitMs(const std::string& name)
{
    if (name.rfind("BM_LoadConfig", 0) == 0)
        return 10.0;
    if (name.rfind("BM_BinderLookNew", 0) == 0)
        return -1;
    return 5.0;
}

QString folder;

TunnelConfig accountServer(int i)
{
    TunnelConfig c;
    c.server = QStringLiteral("node%1.example:443").arg(i);
    c.sni = QStringLiteral("cdn%1.example").arg(i % 97);
    c.userId = QStringLiteral("user-0123456789");
    c.psk = QStringLiteral("0123456789abcdef0123456789abcdef");
    c.strategies = {Json{{"node_id", std::to_string(i)}, {"name", "tls-fast"}, {"weight", 3}}};
    return c;
}

// The account's list; `shift` replaces the first servers with new ones, so a
// sync removes, replaces and appends.
std::vector<TunnelConfig> accountList(int shift)
{
    std::vector<TunnelConfig> out;
    out.reserve(kServers);
    for (int i = 0; i < kServers; ++i)
        out.push_back(accountServer(i + shift));
    return out;
}

struct Stores {
    Stores()
        : prefs(QDir(folder).filePath(PreferenceStore::kFileName)),
          // As the root makes the server list's store.
          secrets(QDir(folder).filePath(FileSecretStore::kFileName), makePlatformCipher(folder),
                  FileSecretStore::Writes::Uncached)
    {
    }
    PreferenceStore prefs;
    FileSecretStore secrets;
};

void BM_SyncManagedConfigs(benchmark::State& state)
{
    Stores stores;
    TunnelProvider tunnel(stores.prefs, stores.secrets, SystemClock::instance());
    QCoro::waitFor(tunnel.loadConfig());
    tunnel.resetAccountState();
    tunnel.syncManagedConfigs(accountList(0));
    for (int i = 0; i < 20; ++i)
        tunnel.addConfig(accountServer(100000 + i));
    tunnel.selectConfig(kServers / 2);
    tunnel.whenStored().waitForFinished();
    // Argument 0: the account sends the same servers again (a reissued
    // configuration); 50: each sync replaces 50 servers by new ones.
    const int shift = static_cast<int>(state.range(0));
    const std::vector<TunnelConfig> lists[2] = {accountList(0), accountList(shift)};
    int which = 1;
    double storedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TunnelConfig> incoming = lists[which];
        which ^= 1;
        state.ResumeTiming();
        tunnel.syncManagedConfigs(std::move(incoming));
        state.PauseTiming();
        QElapsedTimer untilStored;
        untilStored.start();
        tunnel.whenStored().waitForFinished();
        storedMs += untilStored.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    state.counters["stored_after_ms"] = benchmark::Counter(storedMs / double(state.iterations()));
    if (tunnel.configs().size() != std::size_t(kServers + 20))
        state.SkipWithError("unexpected list size");
}
BENCHMARK(BM_SyncManagedConfigs)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(7)
    ->UseRealTime();

// The longest stretch the UI thread was busy while `task` ran: a timer that
// should fire every millisecond notes the gaps between its ticks.
double longestStallMs(QCoro::Task<void> task, double& totalMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    const qint64 begin = clock.nsecsElapsed();
    QCoro::waitFor(std::move(task));
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last);
    totalMs = (end - begin) / 1e6;
    return longest / 1e6;
}

void BM_LoadConfig(benchmark::State& state)
{
    {
        Stores stores;
        TunnelProvider tunnel(stores.prefs, stores.secrets, SystemClock::instance());
        tunnel.resetAccountState();
        tunnel.syncManagedConfigs(accountList(0));
        stores.prefs.setStringList(QStringLiteral("favorite_configs"), {QStringLiteral("node4999.example:443")});
        stores.prefs.setInt(QStringLiteral("active_config_index"), 1234);
        tunnel.whenStored().waitForFinished();
    }
    std::size_t loaded = 0;
    double totalMs = 0;
    for (auto _ : state) {
        // A cold start: the stores are opened and read as the root does.
        Stores stores;
        TunnelProvider tunnel(stores.prefs, stores.secrets, SystemClock::instance());
        double whole = 0;
        state.SetIterationTime(longestStallMs(tunnel.loadConfig(), whole) / 1000.0);
        totalMs += whole;
        loaded = tunnel.configs().size();
    }
    state.counters["whole_load_ms"] = benchmark::Counter(totalMs / double(state.iterations()));
    if (loaded != std::size_t(kServers))
        state.SkipWithError("the stored list did not load");
}
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(7)->UseManualTime();

// The account configuration the binder converts: 5,000 nodes, one strategy each.
Json accountConfig(int shift)
{
    Json nodes = Json::array();
    Json strategies = Json::array();
    for (int i = 0; i < kServers; ++i) {
        const std::string id = "n" + std::to_string(i + shift);
        nodes.push_back(Json{{"id", id},
                             {"host", "node" + std::to_string(i + shift) + ".example:443"},
                             {"hostname", "cdn" + std::to_string(i % 97) + ".example"},
                             {"country", "DE"},
                             {"city", "Frankfurt"}});
        strategies.push_back(Json{{"node_id", id}, {"transport", "tls"}, {"fingerprint", "chrome"}, {"priority", 1}});
    }
    return Json{{"version", 7},
                {"issued_at", "2026-12-15T08:00:00Z"},
                {"expires_at", "2026-12-16T08:00:00Z"},
                {"tunnel", Json{{"user_id", "user-0123456789"}, {"psk", "0123456789abcdef0123456789abcdef"}}},
                {"nodes", nodes},
                {"strategies", strategies}};
}

// What the binder does on the UI thread when a new configuration arrives:
// convert it, take its change key and decide whether the server list needs it
// (here it does not: the list already holds it). Reported, not limited: it is
// once per configuration, beside the sync it leads to.
void BM_BinderLookNew(benchmark::State& state)
{
    const Json config = accountConfig(0);
    const std::vector<TunnelConfig> current = toTunnelConfigs(config);
    const std::optional<QString> lastKey = configChangeKey(config);
    for (auto _ : state) {
        std::vector<TunnelConfig> converted = toTunnelConfigs(config);
        const QString key = configChangeKey(config);
        QStringList servers;
        for (const TunnelConfig& c : converted)
            servers.push_back(c.server);
        const bool apply = configsNeedApply(servers, key, lastKey, current, [](const QString&) { return true; });
        benchmark::DoNotOptimize(apply);
        if (apply)
            state.SkipWithError("an unchanged configuration asked to be applied");
    }
}
BENCHMARK(BM_BinderLookNew)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7)->UseRealTime();

// What it does at every other notification of the account or the list: the
// configuration under the same tag is not converted again; only the test that
// each of its servers is still in the list runs.
void BM_BinderLookAgain(benchmark::State& state)
{
    const Json config = accountConfig(0);
    const std::vector<TunnelConfig> current = toTunnelConfigs(config);
    const std::optional<QString> lastKey = configChangeKey(config);
    QStringList servers;
    for (const TunnelConfig& c : current)
        servers.push_back(c.server);
    for (auto _ : state) {
        const bool apply = configsNeedApply(servers, *lastKey, lastKey, current, [](const QString&) { return true; });
        benchmark::DoNotOptimize(apply);
    }
}
BENCHMARK(BM_BinderLookAgain)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(7)->UseRealTime();

// Prints as usual and keeps the medians.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.aggregate_name == "median" && !r.error_occurred)
                mediansMs[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] = r.GetAdjustedRealTime();
            if (r.error_occurred)
                failed = true;
        }
    }
    std::map<std::string, double> mediansMs;
    bool failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    // As the client's process starts.
    returnLargeBlocksAtOnce();
    QCoreApplication app(argc, argv);
    TarvexFFI::init();
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    folder = dir.path();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = !reporter.failed;
    for (const auto& [name, ms] : reporter.mediansMs) {
        const double limit = limitMs(name);
        if (limit < 0) {
            std::printf("%s median: %.2f ms (reported)\n", name.c_str(), ms);
            continue;
        }
        const bool pass = ms < limit;
        ok = ok && pass;
        std::printf("%s median: %.2f ms (limit %.0f ms): %s\n", name.c_str(), ms, limit, pass ? "PASS" : "FAIL");
    }
    return ok ? 0 : 1;
}
