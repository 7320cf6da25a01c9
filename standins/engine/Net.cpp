/*
 * Parses addresses, limits them to loopback, connects within a time limit and moves whole buffers,
 * all on top of the platform calls from Sockets.h. splitHostPort checks only the form of the text;
 * loopbackAddress is what refuses hosts elsewhere, and connectWithin dials the address it is given
 * without checking it again. Connected sockets come back blocking, which sendAll and recvExact
 * rely on, since they retry only after an interrupt. The functions share no state, and errors are
 * read through lastSocketError straight after the failing call.
 */
#include "Net.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace standin {

std::optional<HostPort> splitHostPort(std::string_view text, bool allowZeroPort)
{
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // npos is tested first, because npos + 1 wraps to 0. For "[::1]:80" close is 4, so the
        // host is the 3 characters from index 1 and the port starts at index 6.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.find(':');
        // A second colon means an IPv6 host without brackets, such as "::1:80", where the start of
        // the port would be ambiguous.
        if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // At most five digits keep the value at 99999 or less, so the sum below cannot overflow an
    // int.
    if (host.empty() || port.empty() || port.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535 || (value == 0 && !allowZeroPort))
        return std::nullopt;
    for (char c : host) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused along with spaces and control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@')
            return std::nullopt;
    }
    return HostPort{std::string(host), value};
}

bool isLoopbackV4(std::uint32_t hostOrderAddress)
{
    return (hostOrderAddress >> 24) == 127;
}

bool isLoopbackV6(const unsigned char b[16])
{
    static const unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(b, loop, 16) == 0)
        return true;
    // IPv4-mapped 127.x.y.z
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(b, mapped, 12) == 0 && b[12] == 127;
}

std::optional<SockAddr> loopbackAddress(const std::string& host, int port)
{
    SockAddr out;
    // Only this exact lower-case spelling is replaced, and it means IPv4; ::1 is not tried for it.
    const std::string h = host == "localhost" ? std::string("127.0.0.1") : host;
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
        if (!isLoopbackV4(ntohl(v4.s_addr)))
            return std::nullopt;
        auto* sa = reinterpret_cast<sockaddr_in*>(&out.storage);
        sa->sin_family = AF_INET;
        // The cast keeps 16 bits, so the port must already be in range, as splitHostPort ensures;
        // 65536 would become 0.
        sa->sin_port = htons(static_cast<std::uint16_t>(port));
        sa->sin_addr = v4;
        out.length = sizeof(sockaddr_in);
        return out;
    }
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
        if (!isLoopbackV6(v6.s6_addr))
            return std::nullopt;
        auto* sa = reinterpret_cast<sockaddr_in6*>(&out.storage);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(static_cast<std::uint16_t>(port));
        sa->sin6_addr = v6;
        out.length = sizeof(sockaddr_in6);
        return out;
    }
    return std::nullopt;
}

Socket connectWithin(const SockAddr& addr, int timeoutMs, int& err)
{
    // Non-blocking, so that connect returns at once and the wait below can enforce the time limit.
    const Socket fd = openSocket(addr.storage.ss_family, true);
    if (fd == kNoSocket) {
        err = lastSocketError();
        return kNoSocket;
    }
    if (::connect(fd, addr.get(), addr.length) != 0) {
        const int started = lastSocketError();
        // Both codes mean the connect is under way: POSIX reports EINPROGRESS, Winsock its
        // would-block code.
        if (started != EINPROGRESS && started != EWOULDBLOCK) {
            err = started;
            closeSocket(fd);
            return kNoSocket;
        }
        int r;
        do {
            r = waitConnected(fd, timeoutMs);
        } while (r < 0 && lastSocketError() == EINTR);
        if (r == 0) {
            err = ETIMEDOUT;
            closeSocket(fd);
            return kNoSocket;
        }
        // The end of the wait says only that the attempt is over, not that it succeeded; SO_ERROR
        // holds the outcome.
        int soErr = 0;
        socklen_t len = sizeof soErr;
        if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soErr), &len) != 0 || soErr != 0) {
            // A failed wait skips getsockopt, so the last error still belongs to the wait.
            // Otherwise the connect's own error comes before a failure of getsockopt.
            err = r < 0 ? lastSocketError() : (soErr ? soErr : lastSocketError());
#ifdef _WIN32
            // SO_ERROR holds a Winsock code there.
            if (soErr == WSAECONNREFUSED)
                err = ECONNREFUSED;
            else if (soErr == WSAETIMEDOUT)
                err = ETIMEDOUT;
            else if (soErr == WSAEHOSTUNREACH)
                err = EHOSTUNREACH;
            else if (soErr == WSAENETUNREACH)
                err = ENETUNREACH;
#endif
            closeSocket(fd);
            return kNoSocket;
        }
    }
    setBlocking(fd, true);
    return fd;
}

bool sendAll(Socket fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const long n = sendSome(fd, data, size);
        if (n < 0) {
            if (lastSocketError() == EINTR)
                continue;
            return false;
        }
        // One send may take only part: if 4 of 10 bytes go out, the next round sends the 6 from
        // data + 4.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool recvExact(Socket fd, char* data, std::size_t size)
{
    while (size > 0) {
        const long n = recvSome(fd, data, size);
        if (n < 0 && lastSocketError() == EINTR)
            continue;
        // Zero means the peer closed. An expired receive timeout also ends here as false, and the
        // bytes read so far are lost to the caller's count.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void finishAndClose(Socket fd, int timeoutMs)
{
    finish(fd, timeoutMs);
    closeSocket(fd);
}

void finish(Socket fd, int timeoutMs)
{
    shutdownSending(fd);
    // One deadline covers the whole drain, so a peer that keeps sending small pieces cannot extend
    // it. With a timeout of 0 only the sending side is closed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char sink[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        const int r = waitReadable(fd, static_cast<int>(left));
        if (r < 0 && lastSocketError() == EINTR)
            continue;
        if (r <= 0)
            break;
        // Passing true avoids blocking on POSIX if the data reported by the wait is gone; the loop
        // then waits again for the time left.
        const long n = recvSome(fd, sink, sizeof sink, true);
        if (n < 0 && (lastSocketError() == EINTR || lastSocketError() == EAGAIN || lastSocketError() == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break;
    }
}

std::string errorText(int err)
{
    return socketErrorText(err);
}

// The family decides which structure the pointer is read as, so it must point to a full address of
// that family. Others give an empty string.
std::string formatAddress(const sockaddr* addr)
{
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr->sa_family == AF_INET) {
        const auto* sa = reinterpret_cast<const sockaddr_in*>(addr);
        inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof buf);
        return std::string(buf) + ":" + std::to_string(ntohs(sa->sin_port));
    }
    if (addr->sa_family == AF_INET6) {
        const auto* sa = reinterpret_cast<const sockaddr_in6*>(addr);
        inet_ntop(AF_INET6, &sa->sin6_addr, buf, sizeof buf);
        return "[" + std::string(buf) + "]:" + std::to_string(ntohs(sa->sin6_port));
    }
    return {};
}

} // namespace standin
