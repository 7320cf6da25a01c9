// Runs the speed test's download phase through the stand-in engine's SOCKS5
// listener next to a plain loopback TCP transfer of the same length, in the
// same run, and prints the ratio of the two rates. The client's measuring
// must not be the bottleneck: the ratio must be at least 0.8.
//
// A third line, the same download phase straight to a plain loopback sender,
// tells the client's share from the listener's when the ratio falls short.

#include "common/LoopbackTransfer.h"
#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "platform/PreferenceStore.h"
#include "speedtest/SpeedTestPhases.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tarvex;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using tarvex::bench::connectLoopback;
using tarvex::bench::PlainSender;
using tarvex::bench::readToEnd;

namespace {

constexpr auto kLength = 2s;
constexpr int kRounds = 5;
constexpr double kMinRatio = 0.8;

// The plain transfer: a blocking reader with a large buffer, no client code.
double plainMbps(const PlainSender& sender)
{
    std::thread serving = sender.serveOne();
    const auto start = SteadyClock::now();
    const int fd = connectLoopback(sender.port());
    const std::int64_t total = fd < 0 ? 0 : readToEnd(fd);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    ::close(fd);
    serving.join();
    return double(total) * 8 / 1e6 / seconds;
}

// The client's download phase; its mean rate, or -1 when it failed.
double clientMbps(const QString& socksListen, const SpeedTestEndpoint& endpoint)
{
    SpeedTestSettings settings;
    settings.endpoint = endpoint;
    settings.timings.downloadDuration = kLength;
    // The endpoint's close ends the phase, not the client's deadline.
    settings.timings.downloadDeadline = kLength + 2s;
    settings.timings.downloadLimit = kLength + 4s;
    auto measure = [&]() -> QCoro::Task<double> {
        try {
            const speedtest::Rates r =
                co_await speedtest::runDownload(socksListen, {}, settings, SystemClock::instance());
            co_return r.meanMbps;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "download failed: %s\n", e.what());
            co_return -1.0;
        }
    };
    return QCoro::waitFor(measure());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!bench::startStandinEngine())
        return 1;
    const QString listen = TarvexBridge::getListenAddr();

    const PlainSender plain(kLength, false);
    const PlainSender endpointLike(kLength, true);
    SpeedTestEndpoint direct;
    direct.address = QHostAddress::LocalHost;
    direct.downloadPort = endpointLike.port();

    std::vector<double> plainRates, socksRates, directRates;
    for (int round = 1; round <= kRounds; ++round) {
        plainRates.push_back(plainMbps(plain));
        socksRates.push_back(clientMbps(listen, SpeedTestEndpoint{}));
        std::thread serving = endpointLike.serveOne();
        directRates.push_back(clientMbps(QString(), direct));
        serving.join();
        std::printf("round %d: plain loopback %.0f Mbps, client via stand-in SOCKS5 %.0f Mbps, "
                    "client direct %.0f Mbps\n",
                    round, plainRates.back(), socksRates.back(), directRates.back());
        std::fflush(stdout);
    }
    TarvexFFI::stopTunnel();

    const double plainMedian = median(plainRates);
    const double socksMedian = median(socksRates);
    const double directMedian = median(directRates);
    const double ratio = plainMedian > 0 ? socksMedian / plainMedian : 0;
    std::printf("median: plain loopback %.0f Mbps, client via stand-in SOCKS5 %.0f Mbps (direct %.0f Mbps)\n",
                plainMedian, socksMedian, directMedian);
    const bool pass = ratio >= kMinRatio;
    std::printf("ratio client via SOCKS5 / plain loopback: %.2f (at least %.1f): %s\n", ratio, kMinRatio,
                pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
