/*
 * Runs a SOCKS5 listener on a loopback address and carries its connections. SocksServer::open()
 * binds the socket and starts the accept thread, which tracks each accepted client and hands it to
 * a detached thread. That thread goes through greeting, method choice and request, then serves the
 * speed test, relays to a loopback target or refuses. SocksShared ties the threads together: it
 * holds the counters and the set of open sockets, and its shared ownership lets connections
 * outlive the server. A socket has to be tracked before it is used for long, so that close() can
 * wake whoever blocks on it.
 */
#include "Socks.h"

#include "Net.h"

#include "core/DetachedThread.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace standin {

namespace {

// Allocated once per direction, so a relayed connection holds two of them, 512 KiB.
constexpr std::size_t kRelayBuffer = 256 * 1024;
constexpr int kHandshakeTimeoutMs = 10000;
constexpr int kFinishTimeoutMs = 5000;
// In host byte order, to compare with the value readRequest() assembles from the four address
// bytes: 0xC6120001.
constexpr std::uint32_t kSpeedTestAddress = (198u << 24) | (18u << 16) | 1u; // 198.18.0.1

enum Reply : std::uint8_t {
    Succeeded = 0,
    GeneralFailure = 1,
    NotAllowed = 2,
    NetworkUnreachable = 3,
    HostUnreachable = 4,
    ConnectionRefused = 5,
    CommandNotSupported = 7,
    AddressNotSupported = 8,
};

void sendReply(Socket fd, std::uint8_t code, const sockaddr* bound = nullptr)
{
    char buf[22] = {5, static_cast<char>(code), 0, 1};
    std::size_t len = 10;
    if (bound && bound->sa_family == AF_INET) {
        const auto* sa = reinterpret_cast<const sockaddr_in*>(bound);
        std::memcpy(buf + 4, &sa->sin_addr, 4);
        std::memcpy(buf + 8, &sa->sin_port, 2);
    } else if (bound && bound->sa_family == AF_INET6) {
        const auto* sa = reinterpret_cast<const sockaddr_in6*>(bound);
        buf[3] = 4;
        std::memcpy(buf + 4, &sa->sin6_addr, 16);
        std::memcpy(buf + 20, &sa->sin6_port, 2);
        len = 22;
    }
    sendAll(fd, buf, len);
}

// Errors without a case of their own become a general failure, so the client gets a reply whatever
// the dial reported.
std::uint8_t replyForDialError(int err)
{
    switch (err) {
    case ECONNREFUSED: return ConnectionRefused;
    case ETIMEDOUT:
    case EHOSTUNREACH: return HostUnreachable;
    case ENETUNREACH: return NetworkUnreachable;
    default: return GeneralFailure;
    }
}

// Copies one direction until its source ends, then half-closes the other side.
void pump(Socket from, Socket to, std::atomic<std::uint64_t>& counter)
{
    std::unique_ptr<char[]> buf(new char[kRelayBuffer]);
    for (;;) {
        const long n = recvSome(from, buf.get(), kRelayBuffer);
        if (n < 0 && lastSocketError() == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!sendAll(to, buf.get(), static_cast<std::size_t>(n)))
            break;
        // Counted only after the whole block was sent. Relaxed order is enough, as no other data
        // depends on the counter.
        counter.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
    // Reached on every way out of the loop. Only the sending side is ended, so the opposite
    // direction can still deliver what it has left.
    shutdownSending(to);
}

// The second thread borrows the arguments by reference, so the join has to come before the return.
// It also means that both directions have ended before the caller closes the sockets.
void relay(Socket client, Socket target, SocksShared& shared)
{
    std::thread down([&] { pump(target, client, shared.bytesDown); });
    pump(client, target, shared.bytesUp);
    down.join();
}

// With speedTest false and dial empty the target is one to refuse; serveConnection() checks them
// in that order.
struct Target {
    std::string text;               // for the log
    bool speedTest = false;
    int port = 0;
    std::optional<SockAddr> dial;   // loopback targets only
};

// Reads the CONNECT request. nullopt when the connection is done with
// (a reply has already been sent where one is due).
std::optional<Target> readRequest(Socket fd)
{
    unsigned char head[4];
    if (!recvExact(fd, reinterpret_cast<char*>(head), 4) || head[0] != 5)
        return std::nullopt;
    const unsigned char cmd = head[1];
    const unsigned char atyp = head[3];
    Target t;
    unsigned char port[2];
    if (atyp == 1) {
        unsigned char a[4];
        if (!recvExact(fd, reinterpret_cast<char*>(a), 4) || !recvExact(fd, reinterpret_cast<char*>(port), 2))
            return std::nullopt;
        // High byte first: the bytes 0x01 0xBB give 1 * 256 + 187 = 443.
        t.port = port[0] << 8 | port[1];
        // The first byte is widened to unsigned before the shift, because 198 << 24 would not fit
        // a signed int.
        const std::uint32_t v4 = std::uint32_t(a[0]) << 24 | a[1] << 16 | a[2] << 8 | a[3];
        char text[INET_ADDRSTRLEN];
        in_addr ia{};
        std::memcpy(&ia, a, 4);
        inet_ntop(AF_INET, &ia, text, sizeof text);
        t.text = std::string(text) + ":" + std::to_string(t.port);
        if (v4 == kSpeedTestAddress && t.port >= 1 && t.port <= 3)
            t.speedTest = true;
        else if (isLoopbackV4(v4))
            t.dial = loopbackAddress(text, t.port);
    } else if (atyp == 3) {
        unsigned char len = 0;
        if (!recvExact(fd, reinterpret_cast<char*>(&len), 1))
            return std::nullopt;
        // A length of 0 is accepted: the name stays empty, its read is skipped and the port is
        // read next.
        std::string name(len, '\0');
        if ((len && !recvExact(fd, name.data(), len)) || !recvExact(fd, reinterpret_cast<char*>(port), 2))
            return std::nullopt;
        t.port = port[0] << 8 | port[1];
        t.text = name + ":" + std::to_string(t.port);
        // Names are never looked up; only "localhost" and loopback literals pass.
        if (name == "198.18.0.1" && t.port >= 1 && t.port <= 3)
            t.speedTest = true;
        else
            t.dial = loopbackAddress(name, t.port);
    } else if (atyp == 4) {
        unsigned char a[16];
        if (!recvExact(fd, reinterpret_cast<char*>(a), 16) || !recvExact(fd, reinterpret_cast<char*>(port), 2))
            return std::nullopt;
        t.port = port[0] << 8 | port[1];
        char text[INET6_ADDRSTRLEN];
        in6_addr ia{};
        std::memcpy(&ia, a, 16);
        inet_ntop(AF_INET6, &ia, text, sizeof text);
        t.text = "[" + std::string(text) + "]:" + std::to_string(t.port);
        if (isLoopbackV6(a))
            t.dial = loopbackAddress(text, t.port);
    } else {
        // The address length depends on the type, so nothing after an unknown type can be parsed.
        sendReply(fd, AddressNotSupported);
        return std::nullopt;
    }
    // Checked only after address and port were read, so the request is consumed before the reply.
    // An unknown address type therefore wins over an unsupported command.
    if (cmd != 1) {
        sendReply(fd, CommandNotSupported);
        return std::nullopt;
    }
    return t;
}

// The client arrives already tracked, and every path out gives it up exactly once, through
// untrackAndClose() or untrackAndFinish(). The shared pointer is taken by value because the server
// may be gone before this thread ends.
void serveConnection(Socket client, std::shared_ptr<SocksShared> shared)
{
    // Asked once per connection: a later change of the options affects new connections, not this
    // one.
    const SocksOptions options = shared->options ? shared->options() : SocksOptions{};
    setNoDelay(client);
    setRecvTimeout(client, kHandshakeTimeoutMs);

    unsigned char greet[2];
    if (!recvExact(client, reinterpret_cast<char*>(greet), 2) || greet[0] != 5) {
        shared->untrackAndClose(client);
        return;
    }
    unsigned char methods[255];
    if (greet[1] && !recvExact(client, reinterpret_cast<char*>(methods), greet[1])) {
        shared->untrackAndClose(client);
        return;
    }
    // The client's method list has been read by now, so the scripted bytes arrive where it expects
    // the method choice.
    if (!options.greeting.empty()) {
        sendAll(client, reinterpret_cast<const char*>(options.greeting.data()), options.greeting.size());
        shared->untrackAndFinish(client, kFinishTimeoutMs);
        return;
    }
    // An empty method list is refused as well, since a search over 0 bytes finds nothing.
    if (std::memchr(methods, 0, greet[1]) == nullptr) {
        const char refuse[2] = {5, static_cast<char>(0xff)};
        sendAll(client, refuse, 2);
        shared->untrackAndFinish(client, kFinishTimeoutMs);
        return;
    }
    const char accept[2] = {5, 0};
    if (!sendAll(client, accept, 2)) {
        shared->untrackAndClose(client);
        return;
    }

    const std::optional<Target> target = readRequest(client);
    if (!target) {
        shared->untrackAndFinish(client, kFinishTimeoutMs);
        return;
    }
    // Takes effect after a valid request and before any target is looked at, so a scripted code,
    // even for a loopback target, causes no dial. The default -1 and also 0 fall through to normal
    // handling.
    if (options.connectReply > 0 && options.connectReply <= 255) {
        sendReply(client, static_cast<std::uint8_t>(options.connectReply));
        shared->untrackAndFinish(client, kFinishTimeoutMs);
        return;
    }

    if (target->speedTest) {
        // The success reply has to go out first, because the client sends the speed-test header
        // only once the connection counts as open.
        sendReply(client, Succeeded);
        shared->connectionCount.fetch_add(1);
        shared->activeStreams.fetch_add(1);
        setRecvTimeout(client, 0);
        serveSpeedTest(client, target->port, options.speed, *shared);
        shared->activeStreams.fetch_sub(1);
        shared->untrackAndFinish(client, kFinishTimeoutMs);
        return;
    }
    if (!target->dial) {
        if (shared->log)
            shared->log("socks: refused CONNECT to " + target->text + " (not on this machine)");
        sendReply(client, NotAllowed);
        shared->untrackAndFinish(client, kFinishTimeoutMs);
        return;
    }

    int err = 0;
    const Socket remote = connectWithin(*target->dial, options.dialTimeoutMs, err);
    if (remote == kNoSocket) {
        sendReply(client, replyForDialError(err));
        shared->untrackAndFinish(client, kFinishTimeoutMs);
        return;
    }
    // The listener may have been closed during the dial. The new socket is then in no set and is
    // closed directly; relaying over it would leave a connection that shutdownAll() could not end.
    if (!shared->track(remote)) {
        closeSocket(remote);
        shared->untrackAndClose(client);
        return;
    }
    setNoDelay(remote);
    sockaddr_storage bound{};
    socklen_t boundLen = sizeof bound;
    ::getsockname(remote, reinterpret_cast<sockaddr*>(&bound), &boundLen);
    sendReply(client, Succeeded, reinterpret_cast<sockaddr*>(&bound));
    // The handshake limit is lifted, or a relayed connection that is quiet for 10 seconds would
    // end.
    setRecvTimeout(client, 0);
    shared->connectionCount.fetch_add(1);
    shared->activeStreams.fetch_add(1);
    relay(client, remote, *shared);
    shared->activeStreams.fetch_sub(1);
    shared->untrackAndClose(remote);
    shared->untrackAndClose(client);
}

} // namespace

// The flag is tested under the lock that shutdownAll() holds while setting it, so a socket is
// either in the set when that walks it or turned away here.
bool SocksShared::track(Socket fd)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    fds_.insert(fd);
    return true;
}

void SocksShared::untrackAndClose(Socket fd)
{
    {
        std::lock_guard lock(mutex_);
        // Erased before the close, because the system may give the same number to a new socket
        // right after it. In the other order, this erase could drop the entry of another
        // connection.
        fds_.erase(fd);
    }
    closeSocket(fd);
}

void SocksShared::untrackAndFinish(Socket fd, int timeoutMs)
{
    // Stays tracked while draining so that closing the listener cuts it short.
    finish(fd, timeoutMs);
    untrackAndClose(fd);
}

// Sockets are shut down here but closed by the threads that own them. Holding the lock during the
// walk keeps those threads from untracking and closing one in the middle of it.
void SocksShared::shutdownAll()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (Socket fd : fds_)
        shutdownBoth(fd);
}

std::unique_ptr<SocksServer> SocksServer::open(const std::string& host, int port,
                                               std::function<SocksOptions()> options,
                                               std::function<void(const std::string&)> log,
                                               std::string& error)
{
    const std::optional<SockAddr> addr = loopbackAddress(host, port);
    if (!addr) {
        error = "listen address \"" + host + "\" is not a loopback address";
        return nullptr;
    }
    const Socket fd = openSocket(addr->storage.ss_family, false);
    if (fd == kNoSocket) {
        error = "listen: " + errorText(lastSocketError());
        return nullptr;
    }
    setReuseAddress(fd);
    if (::bind(fd, addr->get(), addr->length) != 0 || ::listen(fd, 128) != 0) {
        // Saved before closeSocket(), which may itself change the last error.
        const int err = lastSocketError();
        closeSocket(fd);
        error = "listen " + formatAddress(addr->get()) + ": " + errorText(err);
        return nullptr;
    }
    std::unique_ptr<SocksServer> server(new SocksServer);
    if (!server->wake_.open()) {
        // listenFd_ is not set yet, so the destructor's close() returns at once and does not reach
        // the null shared_. The listening socket must be closed by hand here.
        const int err = lastSocketError();
        closeSocket(fd);
        error = "listen: " + errorText(err);
        return nullptr;
    }
    // Asks for the address actually bound, as a requested port 0 is replaced by a free one.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    server->address_ = formatAddress(reinterpret_cast<sockaddr*>(&bound));
    server->listenFd_ = fd;
    server->shared_ = std::make_shared<SocksShared>();
    server->shared_->options = std::move(options);
    server->shared_->log = std::move(log);
    // Started last, since acceptLoop() reads the listener, the waker and shared_ without a lock.
    // The raw pointer stays valid because close() joins the thread before the server is destroyed.
    server->acceptThread_ = std::thread([s = server.get()] { s->acceptLoop(); });
    return server;
}

void SocksServer::acceptLoop()
{
    for (;;) {
        bool incoming = false;
        bool woken = false;
        const int r = waitReadable(listenFd_, wake_.waitable(), -1, incoming, woken);
        if (r < 0) {
            if (lastSocketError() == EINTR)
                continue;
            return;
        }
        // Tested before the listener, so a close wins over a client that is waiting at the same
        // moment.
        if (woken)
            return;
        if (!incoming)
            continue;
        const Socket client = acceptSocket(listenFd_);
        if (client == kNoSocket)
            continue;
        if (!shared_->track(client)) {
            closeSocket(client);
            return;
        }
        // Captures a copy of shared_ and not the server, which this thread may outlive.
        tarvex::startDetachedThread([client, shared = shared_] { serveConnection(client, shared); });
    }
}

// The accept thread is joined before its listener is closed, and shutdownAll() comes last, when no
// further client can be accepted. Connection threads are woken but not waited for. A second call,
// such as the destructor's after an explicit close, finds kNoSocket and does nothing.
void SocksServer::close()
{
    if (listenFd_ == kNoSocket)
        return;
    wake_.wake();
    if (acceptThread_.joinable())
        acceptThread_.join();
    closeSocket(listenFd_);
    listenFd_ = kNoSocket;
    shared_->shutdownAll();
}

SocksServer::~SocksServer()
{
    close();
}

} // namespace standin
