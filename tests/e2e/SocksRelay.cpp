/*
 * Tests a SOCKS5 listener by holding both ends of the connection. A thread accepts one peer on a
 * loopback port and echoes it, while the caller connects to the proxy, asks it for that port,
 * sends a pattern and compares what returns. The port must be known before the request is built,
 * and the echo thread must be joined on each way out.
 */
#include "e2e/SocksRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace tarvex::test {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// send() may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an error
// instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool readExactly(int fd, char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, static_cast<size_t>(size), 0);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

qint64 relayThroughSocks(quint16 socksPort, int size, QString* error)
{
    auto fail = [error](const char* what) {
        *error = QString::fromLatin1(what);
        return qint64(-1);
    };
    timeval limit{10, 0};

    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    // Port 0 lets the system pick a free one; getsockname() below reads which.
    sockaddr_in any = loopback(0);
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(listener.get(), 1) != 0)
        return fail("echo peer: cannot listen");
    socklen_t len = sizeof any;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&any), &len);
    const quint16 echoPort = ntohs(any.sin_port);

    // The echo peer: returns every byte it gets until the other side closes.
    std::thread echo([fd = listener.get(), limit] {
        Fd peer(::accept(fd, nullptr, nullptr));
        if (peer.get() < 0)
            return;
        ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buf[16384];
        for (;;) {
            const ssize_t n = ::recv(peer.get(), buf, sizeof buf, 0);
            if (n <= 0 || !sendAll(peer.get(), buf, n))
                return;
        }
    });
    // Runs on early returns too, since destroying a joinable std::thread ends the program.
    // `client` is declared later and so closes first, which ends the echo loop; the shutdown wakes
    // an accept() that got no connection.
    struct Joiner {
        std::thread& t;
        int listener;
        ~Joiner()
        {
            ::shutdown(listener, SHUT_RDWR);
            t.join();
        }
    } joiner{echo, listener.get()};

    Fd client(::socket(AF_INET, SOCK_STREAM, 0));
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in proxy = loopback(socksPort);
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) != 0)
        return fail("cannot reach the SOCKS5 listener");

    const char greeting[] = {5, 1, 0};
    char choice[2];
    if (!sendAll(client.get(), greeting, 3) || !readExactly(client.get(), choice, 2) || choice[0] != 5 || choice[1] != 0)
        return fail("SOCKS5 greeting refused");

    // CONNECT to an IPv4 address. The length is passed because the literal holds a zero byte. The
    // port goes high byte first: 8080 is sent as 1F 90.
    QByteArray request("\x05\x01\x00\x01", 4);
    request.append("\x7f\x00\x00\x01", 4);
    request.append(char(echoPort >> 8)).append(char(echoPort & 0xff));
    char reply[10];
    if (!sendAll(client.get(), request.constData(), request.size()) || !readExactly(client.get(), reply, 10))
        return fail("no SOCKS5 CONNECT reply");
    if (reply[1] != 0)
        return fail("SOCKS5 CONNECT refused");

    QByteArray payload(size, '\0');
    // Gives 7, 38, 69 and so on, modulo 256, so lost or swapped bytes show up.
    for (int i = 0; i < size; ++i)
        payload[i] = char(i * 31 + 7);
    QByteArray back(size, '\0');
    // Writing happens beside reading: with a large payload, sending everything first could fill
    // the buffers on the way round and block both sides.
    std::thread writer([&] { sendAll(client.get(), payload.constData(), payload.size()); });
    const bool read = readExactly(client.get(), back.data(), back.size());
    writer.join();
    if (!read)
        return fail("the echo did not come back in full");
    if (back != payload)
        return fail("the echo came back changed");
    return back.size();
}

} // namespace tarvex::test
