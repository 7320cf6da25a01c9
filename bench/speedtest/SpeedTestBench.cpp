// Runs the speed test's download phase through the stand-in engine's SOCKS5
// listener next to a plain loopback TCP transfer of the same length, in the
// same run, and prints the ratio of the two rates. The client's measuring
// must not be the bottleneck: the ratio must be at least 0.8.
//
// A third line, the same download phase straight to a plain loopback sender,
// tells the client's share from the listener's when the ratio falls short.

#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "platform/PreferenceStore.h"
#include "speedtest/SpeedTestPhases.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace tarvex;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr auto kLength = 2s;
constexpr int kRounds = 5;
constexpr double kMinRatio = 0.8;

// A listening loopback socket whose sender thread, for each connection,
// optionally reads the 4-byte header, then sends for `kLength` and closes.
class PlainSender {
public:
    explicit PlainSender(bool readHeader) : readHeader_(readHeader)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~PlainSender() { ::close(fd_); }

    quint16 port() const { return port_; }

    // Serves the next connection on a thread of its own.
    std::thread serveOne() const
    {
        return std::thread([fd = fd_, readHeader = readHeader_] {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            if (readHeader) {
                char header[4];
                std::size_t got = 0;
                while (got < 4) {
                    const ssize_t n = ::recv(c, header + got, 4 - got, 0);
                    if (n <= 0)
                        break;
                    got += std::size_t(n);
                }
            }
            std::unique_ptr<char[]> buf(new char[kChunk]());
            const auto deadline = SteadyClock::now() + kLength;
            while (SteadyClock::now() < deadline)
                if (::send(c, buf.get(), kChunk, MSG_NOSIGNAL) <= 0)
                    break;
            ::close(c);
        });
    }

private:
    bool readHeader_;
    int fd_ = -1;
    quint16 port_ = 0;
};

// The plain transfer: a blocking reader with a large buffer, no client code.
double plainMbps(const PlainSender& sender)
{
    std::thread serving = sender.serveOne();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(sender.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = SteadyClock::now();
    std::int64_t total = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::vector<char> buf(kChunk);
        for (;;) {
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            total += n;
        }
    }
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
    TarvexFFI::init();
    const QString started = TarvexFFI::startTunnel(
        QStringLiteral(R"({"server":"127.0.0.1:443","listen":"127.0.0.1:0","transport":"tls"})"));
    if (!started.isEmpty()) {
        std::fprintf(stderr, "stand-in engine did not start: %s\n", qPrintable(started));
        return 1;
    }
    const QString listen = TarvexBridge::getListenAddr();

    const PlainSender plain(false);
    const PlainSender endpointLike(true);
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
