#pragma once
// The stand-in's local SOCKS5 listener (RFC 1928, no authentication, CONNECT
// only). Loopback targets are relayed for real; 198.18.0.1 ports 1 to 3 are
// served inside the library by the speed-test endpoint; every other target is
// refused with reply code 2. Nothing is ever dialled off this machine.

#include "Sockets.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace standin {

// How the built-in speed-test endpoint behaves; scripted by tests.
struct SpeedOptions {
    int secondMs = 1000;              // length of one requested second
    std::string latency = "echo";     // echo | close | silent
    std::string download = "send";    // send | close | silent
    std::string upload = "count";     // count | close | no_count
};

struct SocksOptions {
    std::vector<std::uint8_t> greeting; // when set, sent instead of the method choice, then closed
    int connectReply = -1;              // when 1..255, every CONNECT gets this reply code
    int dialTimeoutMs = 5000;
    SpeedOptions speed;
};

// Counters and open sockets shared by the listener and its connections; the
// connection threads keep it alive after the listener is gone.
struct SocksShared {
    std::function<SocksOptions()> options;
    std::function<void(const std::string&)> log;
    std::atomic<std::uint64_t> bytesUp{0};   // client to target
    std::atomic<std::uint64_t> bytesDown{0}; // target to client
    std::atomic<int> activeStreams{0};
    std::atomic<std::uint64_t> connectionCount{0};

    // Every socket of a live connection, so closing the listener ends them.
    bool track(Socket fd);
    void untrackAndClose(Socket fd);
    void untrackAndFinish(Socket fd, int timeoutMs);
    void shutdownAll();

private:
    std::mutex mutex_;
    std::set<Socket> fds_;
    bool closed_ = false;
};

class SocksServer {
public:
    // Binds host:port (port 0 picks a free one). nullptr and `error` on failure.
    static std::unique_ptr<SocksServer> open(const std::string& host, int port,
                                             std::function<SocksOptions()> options,
                                             std::function<void(const std::string&)> log,
                                             std::string& error);
    ~SocksServer();
    SocksServer(const SocksServer&) = delete;
    SocksServer& operator=(const SocksServer&) = delete;

    // Stops accepting and ends every connection.
    void close();
    // The bound address, "host:port".
    const std::string& address() const { return address_; }
    const SocksShared& counters() const { return *shared_; }

private:
    SocksServer() = default;
    void acceptLoop();

    std::shared_ptr<SocksShared> shared_;
    std::thread acceptThread_;
    Socket listenFd_ = kNoSocket;
    Waker wake_;
    std::string address_;
};

// Serves one connection of the speed-test endpoint after the SOCKS reply.
void serveSpeedTest(Socket fd, int port, const SpeedOptions& options, SocksShared& shared);

} // namespace standin
