// The speed-test endpoint that answers behind 198.18.0.1 inside the library.
//
// Every connection starts with a 4-byte header: 0x01, the duration in
// seconds (1..30), two zero bytes. Port 3 then echoes what it receives,
// port 1 sends data for the duration and closes, port 2 reads for the
// duration and answers with the number of bytes it received (8 bytes, big
// endian).

#include "Net.h"
#include "Socks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

namespace standin {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr int kHeaderTimeoutMs = 10000;

using Clock = std::chrono::steady_clock;

// Reads and drops everything until the peer closes or the socket is shut down.
void discardUntilClosed(Socket fd, SocksShared& shared)
{
    std::unique_ptr<char[]> buf(new char[kChunk]);
    for (;;) {
        const long n = recvSome(fd, buf.get(), kChunk);
        if (n < 0 && lastSocketError() == EINTR)
            continue;
        if (n <= 0)
            return;
        shared.bytesUp.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
}

void echo(Socket fd, SocksShared& shared)
{
    char buf[65536];
    for (;;) {
        const long n = recvSome(fd, buf, sizeof buf);
        if (n < 0 && lastSocketError() == EINTR)
            continue;
        if (n <= 0)
            return;
        shared.bytesUp.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
        if (!sendAll(fd, buf, static_cast<std::size_t>(n)))
            return;
        shared.bytesDown.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
}

void download(Socket fd, Clock::duration length, SocksShared& shared)
{
    std::unique_ptr<char[]> buf(new char[kChunk]);
    // Not all zeros, so nothing along the way could shrink it.
    std::uint32_t x = 0x9e3779b9u;
    for (std::size_t i = 0; i < kChunk; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        buf[i] = static_cast<char>(x);
    }
    const auto deadline = Clock::now() + length;
    while (Clock::now() < deadline) {
        const long n = sendSome(fd, buf.get(), kChunk);
        if (n < 0 && lastSocketError() == EINTR)
            continue;
        if (n <= 0)
            return;
        shared.bytesDown.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
}

void upload(Socket fd, Clock::duration length, bool sendCount, SocksShared& shared)
{
    std::unique_ptr<char[]> buf(new char[kChunk]);
    std::uint64_t received = 0;
    const auto deadline = Clock::now() + length;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        const int r = waitReadable(fd, static_cast<int>(std::min<long long>(left, 1000)));
        if (r < 0 && lastSocketError() == EINTR)
            continue;
        if (r < 0)
            return;
        if (r == 0)
            continue;
        const long n = recvSome(fd, buf.get(), kChunk, true);
        const int err = n < 0 ? lastSocketError() : 0;
        if (n < 0 && (err == EINTR || err == EAGAIN || err == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return; // the client went away before the count
        received += static_cast<std::uint64_t>(n);
        shared.bytesUp.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
    if (sendCount) {
        char count[8];
        for (int i = 0; i < 8; ++i)
            count[i] = static_cast<char>(received >> (56 - 8 * i));
        if (!sendAll(fd, count, 8))
            return;
        shared.bytesDown.fetch_add(8, std::memory_order_relaxed);
    }
    // Whatever the client still had queued is read and dropped until it closes.
    discardUntilClosed(fd, shared);
}

} // namespace

void serveSpeedTest(Socket fd, int port, const SpeedOptions& options, SocksShared& shared)
{
    setRecvTimeout(fd, kHeaderTimeoutMs);
    unsigned char header[4];
    if (!recvExact(fd, reinterpret_cast<char*>(header), 4) || header[0] != 0x01)
        return;
    setRecvTimeout(fd, 0);
    shared.bytesUp.fetch_add(4, std::memory_order_relaxed);
    const int seconds = std::clamp<int>(header[1], 1, 30);
    const auto length = std::chrono::milliseconds(static_cast<long long>(seconds) * std::max(1, options.secondMs));

    const std::string& mode = port == 3 ? options.latency : port == 1 ? options.download : options.upload;
    if (mode == "close")
        return;
    if (mode == "silent") {
        discardUntilClosed(fd, shared);
        return;
    }
    switch (port) {
    case 3: echo(fd, shared); break;
    case 1: download(fd, length, shared); break;
    case 2: upload(fd, length, mode != "no_count", shared); break;
    default: break;
    }
}

} // namespace standin
