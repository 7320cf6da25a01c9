/*
 * Gives Windows and POSIX sockets one set of functions, with one implementation chosen at compile
 * time, so a change in behaviour has to be made in both halves. Reads and sends return -1 on
 * error, waits return 1 for ready, 0 for timeout and -1 for error, and lastSocketError then
 * supplies the code, translated to errno values on Windows where a mapping exists. Waker turns a
 * call from another thread into readable data, so that a thread waiting on sockets can be woken.
 * The only state shared between calls is the Winsock start-up flag.
 */
#include "Sockets.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace standin {

#ifdef _WIN32

namespace {

// Winsock must be started before its other calls work. openSocket calls this each time; call_once
// runs the start-up once and makes concurrent callers wait for it.
void startWinsock()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// Lets callers compare errors with errno names on both platforms. A code that is not listed passes
// through unchanged.
int mapWsaError(int code)
{
    switch (code) {
    case WSAEINTR: return EINTR;
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    case WSAEINPROGRESS: return EINPROGRESS;
    case WSAETIMEDOUT: return ETIMEDOUT;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNABORTED: return ECONNABORTED;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEADDRINUSE: return EADDRINUSE;
    case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
    case WSAEAFNOSUPPORT: return EAFNOSUPPORT;
    default: return code;
    }
}

// Keeps child processes from inheriting the handle, which would hold the connection open after it
// is closed here.
void notInherited(Socket s)
{
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

// select() rather than WSAPoll: WSAPoll of older Windows never reports a
// refused connect. A socket set of one holds any socket value on Windows.
int selectOne(Socket s, bool read, bool write, int timeoutMs)
{
    fd_set rd, wr, ex;
    FD_ZERO(&rd);
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    if (read)
        FD_SET(s, &rd);
    if (write) {
        FD_SET(s, &wr);
        // Windows reports a failed connect in the exception set, not the write set; without this a
        // refusal would look like a timeout.
        FD_SET(s, &ex);
    }
    // The timeout is split into seconds and microseconds: 1500 ms gives 1 and 500000. A negative
    // timeout passes no timeval and waits without limit.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int r = ::select(0, &rd, &wr, &ex, timeoutMs < 0 ? nullptr : &tv);
    return r == SOCKET_ERROR ? -1 : (r > 0 ? 1 : 0);
}

} // namespace

Socket openSocket(int family, bool nonBlocking, bool datagram)
{
    startWinsock();
    // The overlapped attribute is needed for the receive timeout of setRecvTimeout to work on a
    // socket made by WSASocketW.
    const Socket s = ::WSASocketW(family, datagram ? SOCK_DGRAM : SOCK_STREAM, 0, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s != kNoSocket && nonBlocking)
        setBlocking(s, false);
    return s;
}

Socket acceptSocket(Socket listener)
{
    const Socket s = ::accept(listener, nullptr, nullptr);
    if (s != kNoSocket)
        notInherited(s);
    return s;
}

void closeSocket(Socket s)
{
    ::closesocket(s);
}

void setBlocking(Socket s, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
}

int lastSocketError()
{
    return mapWsaError(::WSAGetLastError());
}

// The last parameter is ignored because Winsock has no MSG_DONTWAIT; on a blocking socket, callers
// have to wait for readability first.
long recvSome(Socket s, char* data, std::size_t size, bool)
{
    // The length parameter is an int, so larger sizes are capped at 1 << 30. A short read is
    // normal here, and recvExact loops until it has everything.
    const int n = ::recv(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long sendSome(Socket s, const char* data, std::size_t size)
{
    // The same cap as in recvSome; sendAll sends the remainder in further rounds.
    const int n = ::send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

void shutdownSending(Socket s)
{
    ::shutdown(s, SD_SEND);
}

void shutdownBoth(Socket s)
{
    ::shutdown(s, SD_BOTH);
    // A receive already blocked in another thread is not woken by shutdown
    // on Windows; cancelling its I/O is what ends it.
    ::CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
}

int waitReadable(Socket s, int timeoutMs)
{
    return selectOne(s, true, false, timeoutMs);
}

int waitConnected(Socket s, int timeoutMs)
{
    // A result of 1 covers failure as well as success, so connectWithin still has to read
    // SO_ERROR.
    return selectOne(s, false, true, timeoutMs);
}

int waitReadable(Socket a, Socket b, int timeoutMs, bool& first, bool& second)
{
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(a, &rd);
    FD_SET(b, &rd);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int r = ::select(0, &rd, nullptr, nullptr, timeoutMs < 0 ? nullptr : &tv);
    if (r == SOCKET_ERROR)
        return -1;
    // select leaves only the ready sockets in the set, so both flags are false after a timeout. On
    // error the function returns before setting them.
    first = FD_ISSET(a, &rd);
    second = FD_ISSET(b, &rd);
    return r > 0 ? 1 : 0;
}

void setRecvTimeout(Socket s, int timeoutMs)
{
    // Windows takes this option as a DWORD of milliseconds, not as a timeval. Zero means no time
    // limit.
    const DWORD ms = static_cast<DWORD>(timeoutMs);
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

void setNoDelay(Socket s)
{
    // Turns off Nagle's algorithm, so small writes go out without waiting for earlier data to be
    // acknowledged.
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void setReuseAddress(Socket)
{
    // SO_REUSEADDR on Windows lets a second listener take a port that is in
    // use; a listener there is exclusive by default, as on POSIX with it set.
}

Waker::~Waker()
{
    // read_ and write_ are the same socket on Windows, so it is closed once.
    if (read_ != kNoSocket)
        closeSocket(read_);
}

bool Waker::open()
{
    // select on Windows accepts only sockets, so a pipe would not do; a datagram socket that sends
    // to itself takes its place.
    read_ = openSocket(AF_INET, false, true);
    if (read_ == kNoSocket)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    // The order matters: bind with port 0 lets the system pick a port, getsockname writes that
    // port into addr, and connect then aims the socket at itself.
    if (::bind(read_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(read_, reinterpret_cast<sockaddr*>(&addr), &len) != 0
        || ::connect(read_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        closeSocket(read_);
        read_ = kNoSocket;
        return false;
    }
    write_ = read_;
    return true;
}

void Waker::wake()
{
    const char b = 1;
    ::send(write_, &b, 1, 0);
}

std::string socketErrorText(int err)
{
    switch (err) {
    case ETIMEDOUT: return "timeout";
    case ECONNREFUSED: return "connection refused";
    case EADDRINUSE: return "Address already in use";
    case EADDRNOTAVAIL: return "Cannot assign requested address";
    case ECONNRESET: return "Connection reset by peer";
    default: break;
    }
    char buf[256] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(err),
                       0, buf, sizeof buf, nullptr) > 0) {
        std::string text(buf);
        // System messages end in a full stop and a line break; removing them lets the text stand
        // inside a longer line.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
            text.pop_back();
        return text;
    }
    return "error " + std::to_string(err);
}

#else // POSIX

Socket openSocket(int family, bool nonBlocking, bool datagram)
{
    // Setting the flags at creation leaves no moment in which another thread's fork and exec could
    // inherit the descriptor.
    return ::socket(family, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

Socket acceptSocket(Socket listener)
{
    // On Linux the accepted socket does not take over the listener's non-blocking mode, so it
    // starts out blocking.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void closeSocket(Socket s)
{
    ::close(s);
}

void setBlocking(Socket s, bool blocking)
{
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(s, F_GETFL);
    ::fcntl(s, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

int lastSocketError()
{
    return errno;
}

long recvSome(Socket s, char* data, std::size_t size, bool afterWait)
{
    // A socket reported readable can still have nothing to read; MSG_DONTWAIT then gives EAGAIN
    // instead of blocking, and finish relies on that.
    return ::recv(s, data, size, afterWait ? MSG_DONTWAIT : 0);
}

long sendSome(Socket s, const char* data, std::size_t size)
{
    // Without MSG_NOSIGNAL, sending to a closed connection raises SIGPIPE, which ends the process
    // by default; with it the call fails with EPIPE.
    return ::send(s, data, size, MSG_NOSIGNAL);
}

void shutdownSending(Socket s)
{
    ::shutdown(s, SHUT_WR);
}

void shutdownBoth(Socket s)
{
    ::shutdown(s, SHUT_RDWR);
}

namespace {
int pollOne(Socket s, short events, int timeoutMs)
{
    pollfd p{s, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    // poll also counts errors and hang-ups as ready, so 1 does not promise data; the next receive
    // shows which it was.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
} // namespace

int waitReadable(Socket s, int timeoutMs)
{
    return pollOne(s, POLLIN, timeoutMs);
}

int waitConnected(Socket s, int timeoutMs)
{
    return pollOne(s, POLLOUT, timeoutMs);
}

int waitReadable(Socket a, Socket b, int timeoutMs, bool& first, bool& second)
{
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const int r = ::poll(p, 2, timeoutMs);
    if (r < 0)
        return -1;
    // Any event counts, including a hang-up or error, so the caller goes on to read that side and
    // finds out.
    first = p[0].revents != 0;
    second = p[1].revents != 0;
    return r > 0 ? 1 : 0;
}

void setRecvTimeout(Socket s, int timeoutMs)
{
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    // Only the remainder below a second goes here: 1500 ms is 1 s and 500000 microseconds.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void setNoDelay(Socket s)
{
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void setReuseAddress(Socket s)
{
    // A restarted listener takes its port back at once, past TIME_WAIT.
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

Waker::~Waker()
{
    // Unlike on Windows, the two ends of the pipe are separate descriptors, and each needs its own
    // close.
    if (read_ != kNoSocket)
        ::close(read_);
    if (write_ != kNoSocket)
        ::close(write_);
}

bool Waker::open()
{
    int fds[2];
    // The first descriptor is the read end and the second the write end; the members are set only
    // once the pipe exists.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read_ = fds[0];
    write_ = fds[1];
    return true;
}

void Waker::wake()
{
    // One byte is enough to make the read end readable. The result of the write is deliberately
    // dropped.
    const char b = 1;
    (void)!::write(write_, &b, 1);
}

std::string socketErrorText(int err)
{
    switch (err) {
    case ETIMEDOUT: return "timeout";
    case ECONNREFUSED: return "connection refused";
    default: break;
    }
    char buf[256];
    // This form of strerror_r returns a pointer that may refer to a fixed string and leave buf
    // untouched, so the result is used, not buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

#endif

} // namespace standin
