// Times TarvexBridge::getStats() against the stand-in engine (a direct call
// the UI thread makes every second while connected; the median must stay
// under 50 microseconds) and one connection test as a latency sweep makes
// them (the CPU time each costs, with and without reused threads), and checks that a download from the stand-in's
// speed-test endpoint through its SOCKS5 listener runs at no less than 0.8 of
// a plain loopback TCP transfer.

#include "common/LoopbackTransfer.h"
#include "core/Worker.h"
#include "engine/ProbeWorkers.h"
#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace tarvex;
using tarvex::bench::connectLoopback;
using tarvex::bench::readToEnd;

namespace {

constexpr double kStatsLimitUs = 50.0;
constexpr double kMinRatio = 0.8;

bool sendAll(int fd, const void* p, std::size_t n)
{
    const char* c = static_cast<const char*>(p);
    while (n) {
        const ssize_t k = ::send(fd, c, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        c += k;
        n -= std::size_t(k);
    }
    return true;
}

bool recvExact(int fd, void* p, std::size_t n)
{
    char* c = static_cast<char*>(p);
    while (n) {
        const ssize_t k = ::recv(fd, c, n, 0);
        if (k <= 0)
            return false;
        c += k;
        n -= std::size_t(k);
    }
    return true;
}

quint16 listenPort()
{
    return quint16(TarvexBridge::getListenAddr().section(':', -1).toUInt());
}

void BM_GetStats(benchmark::State& state)
{
    for (auto _ : state) {
        auto stats = TarvexBridge::getStats();
        benchmark::DoNotOptimize(stats);
        if (!stats)
            state.SkipWithError("no statistics: is the stand-in running?");
    }
}
BENCHMARK(BM_GetStats)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// One second of data from the endpoint behind 198.18.0.1:1, through the listener.
void BM_SocksDownload(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = connectLoopback(listenPort());
        const unsigned char hello[3] = {5, 1, 0};
        const unsigned char request[10] = {5, 1, 0, 1, 198, 18, 0, 1, 0, 1};
        const unsigned char header[4] = {1, 1, 0, 0};
        unsigned char reply[10];
        if (fd < 0 || !sendAll(fd, hello, 3) || !recvExact(fd, reply, 2) || !sendAll(fd, request, 10)
            || !recvExact(fd, reply, 10) || reply[1] != 0 || !sendAll(fd, header, 4)) {
            state.SkipWithError("SOCKS5 handshake failed");
            break;
        }
        bytes += readToEnd(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SocksDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same shape without the engine: a sender thread writes 256 KiB chunks
// for one second, the reader reads until the end.
void BM_PlainLoopbackDownload(benchmark::State& state)
{
    const bench::PlainSender sender(std::chrono::seconds(1), false);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::thread serving = sender.serveOne();
        const int fd = connectLoopback(sender.port());
        bytes += readToEnd(fd);
        ::close(fd);
        serving.join();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainLoopbackDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One connection test to a port nothing listens on, awaited in turn as a
// latency sweep does: on a thread started for it (0), on the reused threads
// the client's tests run on (1), and through the facade as the client makes
// it (2). Process CPU time: the worker threads and the engine's work count.
void BM_ConnectionTest(benchmark::State& state)
{
    const QString server = QStringLiteral("127.0.0.1:9");
    for (auto _ : state) {
        QString reply;
        switch (state.range(0)) {
        case 0:
            reply = runOnWorker([server] { return TarvexFFI::testConnection(server, "s", "chrome"); }).result();
            break;
        case 1:
            reply = ProbeWorkers::shared()
                        .run([server] { return TarvexFFI::testConnection(server, "s", "chrome"); })
                        .result();
            break;
        default: {
            const ConnectionTestResult r = QCoro::waitFor(TarvexBridge::testConnection(server, "s", "chrome"));
            reply = r.error.value_or(QString());
        }
        }
        if (!reply.contains(QLatin1String("refused")))
            state.SkipWithError("the test was not refused");
    }
}
BENCHMARK(BM_ConnectionTest)
    ->ArgName("way")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Prints as usual and keeps what the verdict needs.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            if (name == "BM_GetStats" && r.aggregate_name == "median")
                statsMedianUs = r.GetAdjustedRealTime();
            if (r.counters.count("bytes_per_second"))
                rates[name] = r.counters.at("bytes_per_second");
        }
    }
    double statsMedianUs = -1;
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The engine logs every connection test: into a folder of this run.
    QTemporaryDir logs;
    qputenv("XDG_DATA_HOME", logs.path().toUtf8());
    if (!bench::startStandinEngine())
        return 1;
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TarvexFFI::stopTunnel();

    bool ok = true;
    if (reporter.statsMedianUs >= 0) {
        const bool pass = reporter.statsMedianUs < kStatsLimitUs;
        ok = ok && pass;
        std::printf("getStats median: %.2f us (limit %.0f us): %s\n", reporter.statsMedianUs, kStatsLimitUs,
                    pass ? "PASS" : "FAIL");
    }
    const auto socks = reporter.rates.find("BM_SocksDownload");
    const auto plain = reporter.rates.find("BM_PlainLoopbackDownload");
    if (socks != reporter.rates.end() && plain != reporter.rates.end() && plain->second > 0) {
        const double ratio = socks->second / plain->second;
        const bool pass = ratio >= kMinRatio;
        ok = ok && pass;
        std::printf("download through the listener: %.0f MB/s, plain loopback: %.0f MB/s, ratio %.2f (at least %.1f): %s\n",
                    socks->second / 1e6, plain->second / 1e6, ratio, kMinRatio, pass ? "PASS" : "FAIL");
    }
    return ok ? 0 : 1;
}
