// Times the two server-list operations that touch every server: the merge of
// the account's servers (syncManagedConfigs, run on each configuration
// change) and the load at start-up (loadConfig), each with 5,000 servers
// over the real file-backed stores. The median of each must stay under 20 ms.

#include "core/Clock.h"
#include "engine/TarvexFFI.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "tunnel/TunnelProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarvex;

namespace {

constexpr int kServers = 5000;
constexpr double kLimitMs = 20.0;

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
          secrets(QDir(folder).filePath(FileSecretStore::kFileName), makePlatformCipher(folder))
    {
    }
    PreferenceStore prefs;
    FileSecretStore secrets;
};

void BM_SyncManagedConfigs(benchmark::State& state)
{
    Stores stores;
    TunnelProvider tunnel(stores.prefs, stores.secrets, SystemClock::instance());
    tunnel.loadConfig();
    tunnel.resetAccountState();
    tunnel.syncManagedConfigs(accountList(0));
    for (int i = 0; i < 20; ++i) {
        TunnelConfig own = accountServer(100000 + i);
        tunnel.addConfig(own);
    }
    tunnel.selectConfig(kServers / 2);
    const std::vector<TunnelConfig> lists[2] = {accountList(0), accountList(50)};
    int which = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TunnelConfig> incoming = lists[which];
        which ^= 1;
        state.ResumeTiming();
        tunnel.syncManagedConfigs(std::move(incoming));
    }
    if (tunnel.configs().size() != std::size_t(kServers + 20))
        state.SkipWithError("unexpected list size");
}
BENCHMARK(BM_SyncManagedConfigs)->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(7)->UseRealTime();

void BM_LoadConfig(benchmark::State& state)
{
    {
        Stores stores;
        TunnelProvider tunnel(stores.prefs, stores.secrets, SystemClock::instance());
        tunnel.resetAccountState();
        tunnel.syncManagedConfigs(accountList(0));
        stores.prefs.setStringList(QStringLiteral("favorite_configs"), {QStringLiteral("node4999.example:443")});
        stores.prefs.setInt(QStringLiteral("active_config_index"), 1234);
    }
    std::size_t loaded = 0;
    for (auto _ : state) {
        // A cold start: the stores are opened and read as the root does.
        Stores stores;
        TunnelProvider tunnel(stores.prefs, stores.secrets, SystemClock::instance());
        tunnel.loadConfig();
        loaded = tunnel.configs().size();
    }
    if (loaded != std::size_t(kServers))
        state.SkipWithError("the stored list did not load");
}
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(7)->UseRealTime();

// Prints as usual and keeps the medians.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.aggregate_name == "median" && !r.error_occurred)
                mediansMs[r.run_name.function_name] = r.GetAdjustedRealTime();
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
        const bool pass = ms < kLimitMs;
        ok = ok && pass;
        std::printf("%s median: %.2f ms (limit %.0f ms): %s\n", name.c_str(), ms, kLimitMs, pass ? "PASS" : "FAIL");
    }
    return ok ? 0 : 1;
}
