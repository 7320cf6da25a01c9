#pragma once
// What the transfer benchmarks share: the stand-in engine started with a
// listener on a free loopback port, and the plain loopback TCP transfer
// they measure the engine's path against.

#include "engine/TarvexFFI.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace tarvex::bench {

inline constexpr std::size_t kChunk = 256 * 1024;

// Starts the stand-in engine's tunnel; false (and a line on stderr) when it refuses.
inline bool startStandinEngine()
{
    TarvexFFI::init();
    const QString started = TarvexFFI::startTunnel(
        QStringLiteral(R"({"server":"127.0.0.1:443","listen":"127.0.0.1:0","transport":"tls"})"));
    if (!started.isEmpty()) {
        std::fprintf(stderr, "stand-in engine did not start: %s\n", qPrintable(started));
        return false;
    }
    return true;
}

// A blocking connection to 127.0.0.1:port, or -1.
inline int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads with a large buffer until the peer closes; the bytes read.
inline std::int64_t readToEnd(int fd)
{
    std::vector<char> buf(kChunk);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t k = ::recv(fd, buf.data(), buf.size(), 0);
        if (k <= 0)
            return total;
        total += k;
    }
}

// A listening loopback socket whose sender thread, for each connection,
// optionally reads the 4-byte header, then sends 256 KiB chunks for
// `length` and closes.
class PlainSender {
public:
    PlainSender(std::chrono::milliseconds length, bool readHeader) : length_(length), readHeader_(readHeader)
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
    PlainSender(const PlainSender&) = delete;
    PlainSender& operator=(const PlainSender&) = delete;

    quint16 port() const { return port_; }

    // Serves the next connection on a thread of its own.
    std::thread serveOne() const
    {
        return std::thread([fd = fd_, length = length_, readHeader = readHeader_] {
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
            const auto deadline = std::chrono::steady_clock::now() + length;
            while (std::chrono::steady_clock::now() < deadline)
                if (::send(c, buf.get(), kChunk, MSG_NOSIGNAL) <= 0)
                    break;
            ::close(c);
        });
    }

private:
    std::chrono::milliseconds length_;
    bool readHeader_;
    int fd_ = -1;
    quint16 port_ = 0;
};

} // namespace tarvex::bench
