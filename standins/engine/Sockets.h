#pragma once
// The stand-in engine's own small socket layer: the few calls it makes,
// the same on POSIX sockets and on Winsock. Errors are errno values on both
// (Winsock's codes are mapped to their errno names), so the callers compare
// against ECONNREFUSED, ETIMEDOUT and the like without knowing the system.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <string>

namespace standin {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// A TCP (or, for `datagram`, UDP) socket that child processes do not inherit.
// kNoSocket and lastSocketError() on failure.
Socket openSocket(int family, bool nonBlocking, bool datagram = false);
Socket acceptSocket(Socket listener);
void closeSocket(Socket s);
void setBlocking(Socket s, bool blocking);

// The errno value of the calling thread's last failed socket call.
int lastSocketError();
// A short text for an errno value of this layer.
std::string socketErrorText(int err);

// What recv and send answer: the byte count, 0 for a closed peer, -1 on error.
// `afterWait`: the caller has just seen the socket readable, so the call is
// not to block.
long recvSome(Socket s, char* data, std::size_t size, bool afterWait = false);
long sendSome(Socket s, const char* data, std::size_t size);

void shutdownSending(Socket s);
// Ends both directions and wakes a thread blocked in recv or send on it.
void shutdownBoth(Socket s);

// 1 when ready, 0 when `timeoutMs` passed (a negative one waits for ever),
// -1 on error (lastSocketError()).
int waitReadable(Socket s, int timeoutMs);
// For a connect under way: ready also when it failed (SO_ERROR then tells).
int waitConnected(Socket s, int timeoutMs);
// Waits for either socket to become readable; `first`/`second` say which.
int waitReadable(Socket a, Socket b, int timeoutMs, bool& first, bool& second);

void setRecvTimeout(Socket s, int timeoutMs); // 0 clears it
void setNoDelay(Socket s);
void setReuseAddress(Socket s);

// Something another thread can wake a wait on: a pipe on POSIX, a loopback
// datagram socket sent to itself on Windows.
class Waker {
public:
    Waker() = default;
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool open();
    void wake();
    Socket waitable() const { return read_; }

private:
    Socket read_ = kNoSocket;
    Socket write_ = kNoSocket;
};

} // namespace standin
