#pragma once
// Small socket helpers of the stand-in engine. Every address the stand-in
// dials is checked to be on this machine first.

#include "Sockets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct HostPort {
    std::string host; // without brackets for IPv6
    int port = 0;
};

// Splits "host:port" or "[v6]:port". The port must be a decimal 0..65535;
// 0 only when `allowZeroPort`.
std::optional<HostPort> splitHostPort(std::string_view text, bool allowZeroPort);

// A socket address for a loopback host: a 127.0.0.0/8 or ::1 literal, or
// "localhost". Anything else gives nullopt, without any name lookup.
struct SockAddr {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};
std::optional<SockAddr> loopbackAddress(const std::string& host, int port);
bool isLoopbackV4(std::uint32_t hostOrderAddress);
bool isLoopbackV6(const unsigned char bytes[16]);

// Connects within `timeoutMs`; the socket is left blocking. kNoSocket and
// `err` (an errno value, ETIMEDOUT for the time limit) on failure.
Socket connectWithin(const SockAddr& addr, int timeoutMs, int& err);

bool sendAll(Socket fd, const char* data, std::size_t size);
// Reads exactly `size` bytes; false when the peer closed or an error came first.
bool recvExact(Socket fd, char* data, std::size_t size);
// Closes our sending side, reads what the peer still sends until it closes
// (or `timeoutMs` passes), then closes the socket. Closing with unread data
// would reset the connection and could drop bytes the peer has not read yet.
void finishAndClose(Socket fd, int timeoutMs);
// The same without the close.
void finish(Socket fd, int timeoutMs);

std::string errorText(int err);
// "host:port" with brackets around IPv6 hosts.
std::string formatAddress(const sockaddr* addr);

} // namespace standin
