// The stand-in engine itself, driven through the client's bindings: what the
// other parts of the client rely on when they test against it.

#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTcpServer>
#include <QTest>

// The stand-in's own socket layer: the same calls on POSIX and Winsock.
#include "Sockets.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace tarvex;
using namespace std::chrono_literals;
using tarvex::test::EngineStandin;

namespace {

// Strings come back bare and everything else as its JSON text, so tests can compare all values as
// text: the boolean false gives "false" and a null gives "null".
QString js(const Json& v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : json::writeQ(v);
}

// A blocking loopback TCP connection, closed on destruction.
struct Socket {
    standin::Socket fd = standin::kNoSocket;
    // A failed connect does not throw: fd goes back to kNoSocket and the destructor then has
    // nothing to close. A test that expects nobody to listen relies on this.
    explicit Socket(quint16 port)
    {
        fd = standin::openSocket(AF_INET, false);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            standin::closeSocket(fd);
            fd = standin::kNoSocket;
            return;
        }
        // readToEnd has no deadline of its own, so this timeout is what keeps it from waiting
        // forever on a silent peer.
        standin::setRecvTimeout(fd, 5000);
    }
    ~Socket()
    {
        if (fd != standin::kNoSocket)
            standin::closeSocket(fd);
    }
    bool send(const std::vector<unsigned char>& b) const { return send(b.data(), b.size()); }
    bool send(const void* p, size_t n) const
    {
        const char* c = static_cast<const char*>(p);
        // One sendSome may take just part of the data, so the loop moves on by what was accepted.
        // On false, some of the bytes may already have gone out.
        while (n) {
            const long k = standin::sendSome(fd, c, n);
            if (k <= 0)
                return false;
            c += k;
            n -= size_t(k);
        }
        return true;
    }
    // Exactly n bytes, or fewer when the peer closed or nothing came in time.
    std::vector<unsigned char> read(size_t n, int timeoutMs = 5000) const
    {
        std::vector<unsigned char> out;
        // The deadline covers the whole read, and the time left is worked out again for each
        // chunk, so a peer that trickles bytes cannot stretch the wait beyond timeoutMs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0 || standin::waitReadable(fd, left) <= 0)
                break;
            unsigned char buf[65536];
            // Never asks for more than is still missing, so later bytes stay in the socket for the
            // next read. socksConnect depends on this when it takes 2, 4 and then 6 bytes from one
            // stream.
            const long k = standin::recvSome(fd, reinterpret_cast<char*>(buf), std::min(sizeof buf, n - out.size()));
            if (k <= 0)
                break;
            out.insert(out.end(), buf, buf + k);
        }
        return out;
    }
    // Reads until the peer closes; the byte count.
    qint64 readToEnd() const
    {
        // A timeout or an error ends the count just as a close does, so the total alone does not
        // tell why the stream ended.
        qint64 total = 0;
        std::vector<char> buf(256 * 1024);
        for (;;) {
            const long k = standin::recvSome(fd, buf.data(), buf.size());
            if (k <= 0)
                return total;
            total += k;
        }
    }
};

quint16 portOf(const QString& hostPort)
{
    return quint16(hostPort.section(':', -1).toUInt());
}

// Greets the proxy and asks for a target; the reply code, -1 when no reply came.
int socksConnect(const Socket& s, const std::vector<unsigned char>& addressAndPort)
{
    // SOCKS5 greeting: version 5, one method offered, method 0 for no authentication. The proxy
    // has to answer with version 5 and that same method before a request may follow.
    if (!s.send({5, 1, 0}) || s.read(2) != std::vector<unsigned char>{5, 0})
        return -1;
    // Version 5, command 1 for CONNECT and a reserved zero. The address type, address and port
    // follow, as built by ipv4() or name().
    std::vector<unsigned char> req = {5, 1, 0};
    req.insert(req.end(), addressAndPort.begin(), addressAndPort.end());
    s.send(req);
    const auto head = s.read(4);
    if (head.size() < 4)
        return -1;
    // After version, code, reserved byte and address type comes the bound address with a 2-byte
    // port: 16 + 2 = 18 for type 4 (IPv6), otherwise 4 + 2 = 6. It must be read off here, or the
    // caller would take it for relayed data.
    const size_t rest = head[3] == 4 ? 18 : 6;
    s.read(rest);
    return head[1];
}

std::vector<unsigned char> ipv4(unsigned a, unsigned b, unsigned c, unsigned d, quint16 port)
{
    // Address type 1, four octets, then the port with the high byte first: port 443 becomes 1,
    // 187.
    return {1, (unsigned char)a, (unsigned char)b, (unsigned char)c, (unsigned char)d, (unsigned char)(port >> 8),
            (unsigned char)port};
}

std::vector<unsigned char> name(const std::string& host, quint16 port)
{
    // Address type 3 is a name led by a single length byte, so host may have at most 255 bytes.
    // "localhost" starts with 3, 9.
    std::vector<unsigned char> v = {3, (unsigned char)host.size()};
    for (char c : host)
        v.push_back((unsigned char)c);
    v.push_back((unsigned char)(port >> 8));
    v.push_back((unsigned char)port);
    return v;
}

// An echo server on its own thread, for relayed connections.
class EchoServer {
public:
    EchoServer()
    {
        fd_ = standin::openSocket(AF_INET, false);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        // The bind used port 0, so the system picked a free one and getsockname reads it back. The
        // socket already listens before the thread starts, so a client may connect as soon as the
        // constructor returns.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            // Accepts a single connection and ends with it, so a test needs one EchoServer for
            // each connection it relays.
            const standin::Socket c = standin::acceptSocket(fd_);
            if (c == standin::kNoSocket)
                return;
            std::vector<char> buf(65536);
            for (;;) {
                const long k = standin::recvSome(c, buf.data(), buf.size());
                if (k <= 0)
                    break;
                if (standin::sendSome(c, buf.data(), size_t(k)) != k)
                    break;
            }
            standin::closeSocket(c);
        });
    }
    ~EchoServer()
    {
        // Shutting the listening socket lets a thread still waiting in acceptSocket return, so the
        // join can finish. A thread that is already echoing leaves its loop when its connection
        // ends, so that connection must be over by the time the join is to return.
        standin::shutdownBoth(fd_);
        standin::closeSocket(fd_);
        thread_.join();
    }
    quint16 port() const { return port_; }

private:
    standin::Socket fd_ = standin::kNoSocket;
    quint16 port_ = 0;
    std::thread thread_;
};

// Returns the engine's reply: empty when the tunnel started, otherwise the error text. Port 0 in
// listen lets the engine choose a free port, which getListenAddr() then reports.
QString start(const QString& listen = "127.0.0.1:0", bool desktop = false)
{
    const QString cfg = json::writeQ(Json{{"server", "127.0.0.1:443"}, {"listen", json::s(listen)}, {"psk", "k"}});
    return desktop ? TarvexFFI::startDesktopVPN(cfg) : TarvexFFI::startTunnel(cfg);
}

} // namespace

class StandinEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Points the bindings at the directory of the test binary. The reset comes both before and
        // after each test, so tunnels, scripts, counters and the call log do not leak from one
        // test into the next; several tests check exact counts.
        TarvexFFI::setLocation({QCoreApplication::applicationDirPath(), TarvexFFI::platformFileName(), QString()});
        EngineStandin::reset();
    }
    void cleanup() { EngineStandin::reset(); }

    void startChecksTheConfiguration_data()
    {
        // A row's error may be a fragment, because the test looks for it inside the reply. Ports 0
        // and 70000 lie on either side of the valid range 1 to 65535.
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << "{server" << "invalid configuration: not JSON";
        QTest::newRow("a list") << "[]" << "invalid configuration: expected a JSON object";
        QTest::newRow("no server") << "{}" << "invalid configuration: \"server\" must be host:port, got \"\"";
        QTest::newRow("no port") << R"({"server":"vpn.example"})" << "\"server\" must be host:port";
        QTest::newRow("port 0") << R"({"server":"vpn.example:0"})" << "\"server\" must be host:port";
        QTest::newRow("port too big") << R"({"server":"vpn.example:70000"})" << "\"server\" must be host:port";
        QTest::newRow("server a number") << R"({"server":443})" << "\"server\" must be a text";
        QTest::newRow("kill switch a text") << R"({"server":"a:1","kill_switch":"on"})" << "\"kill_switch\" must be a boolean";
        QTest::newRow("listen elsewhere") << R"({"server":"a:1","listen":"0.0.0.0:1080"})" << "is not a loopback address";
        QTest::newRow("listen without port") << R"({"server":"a:1","listen":"127.0.0.1"})" << "\"listen\" must be host:port";
    }
    void startChecksTheConfiguration()
    {
        QFETCH(QString, config);
        QFETCH(QString, error);
        // Desktop and plain start must refuse the same configurations with the same message, so
        // each row goes through both.
        for (bool desktop : {false, true}) {
            const QString reply = desktop ? TarvexFFI::startDesktopVPN(config) : TarvexFFI::startTunnel(config);
            QVERIFY2(reply.contains(error), qPrintable(reply));
        }
        QCOMPARE(js(EngineStandin::state()["running"]), "false");
    }

    void listenerLifecycle()
    {
        QCOMPARE(TarvexBridge::getListenAddr(), QString());
        QCOMPARE(start(), QString());
        const QString listen = TarvexBridge::getListenAddr();
        QVERIFY2(listen.startsWith("127.0.0.1:") && portOf(listen) != 0, qPrintable(listen));
        QCOMPARE(TarvexBridge::getConnectionState(), "connected");

        // Already running, in either mode: refused, the running tunnel untouched.
        QCOMPARE(start(), "tunnel already running");
        QCOMPARE(start("127.0.0.1:0", true), "tunnel already running");
        QCOMPARE(TarvexBridge::getListenAddr(), listen);

        QCOMPARE(TarvexFFI::stopTunnel(), QString());
        QCOMPARE(TarvexFFI::stopTunnel(), QString()); // stopping nothing is fine
        QCOMPARE(TarvexBridge::getListenAddr(), QString());
        QCOMPARE(TarvexBridge::getConnectionState(), "disconnected");
        QVERIFY(!TarvexBridge::getStats());
        // The connect is expected to fail, which leaves the Socket without a descriptor, so read
        // returns nothing. The short limit keeps the test quick.
        QVERIFY(!Socket(portOf(listen)).read(1, 100).size()); // nobody listens any more

        // The same port again after a stop, then a port that is taken.
        QCOMPARE(start(listen, true), QString());
        QCOMPARE(js(EngineStandin::state()["mode"]), "desktop");
        TarvexFFI::stopTunnel();
        QTcpServer taken;
        // QTcpServer takes a free port and keeps it, so the engine's own bind on that address must
        // fail and its error must name the address.
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        const QString busy = "127.0.0.1:" + QString::number(taken.serverPort());
        QCOMPARE(start(busy), "listen " + busy + ": Address already in use");
        QCOMPARE(js(EngineStandin::state()["running"]), "false");
        const Json st = EngineStandin::state();
        // Only starts that succeeded are counted: the first and the desktop one, not the two
        // refused as already running nor the one on the busy port. Of the three stopTunnel calls,
        // the one that found nothing running is not counted, which leaves 2.
        QCOMPARE(st["starts"].get<int>(), 2);
        QCOMPARE(st["stops"].get<int>(), 2);
    }

    void relaysLoopbackBytesAndCountsThem()
    {
        EchoServer echo;
        QCOMPARE(start(), QString());
        const Socket s(portOf(TarvexBridge::getListenAddr()));
        QCOMPARE(socksConnect(s, ipv4(127, 0, 0, 1, echo.port())), 0);

        // The odd 17 bytes make the size no multiple of the usual buffer sizes, so the last chunk
        // is a partial one. As 31 is odd, each 256 bytes in a row hold every value once, and lost
        // or shifted bytes show up in the comparison.
        std::vector<unsigned char> payload(3 * 1024 * 1024 + 17);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = (unsigned char)(i * 31 + 7);
        // Sending needs its own thread because the echo comes back while data still goes out.
        // Sending it all before reading could fill the buffers in both directions and leave both
        // sides blocked.
        std::thread writer([&] { s.send(payload); });
        const auto back = s.read(payload.size(), 10000);
        writer.join();
        QVERIFY(back == payload);

        // Counted per chunk, so the total is exact once the echo is back.
        QTRY_COMPARE(TarvexBridge::getStats().value_or(TunnelStats{}).bytesDown, qint64(payload.size()));
        const TunnelStats stats = *TarvexBridge::getStats();
        // Up counts what the client sent and down what came back. With an echo as the target both
        // equal the payload.
        QCOMPARE(stats.bytesUp, qint64(payload.size()));
        QVERIFY(stats.connected);
        QCOMPARE(stats.connState, "connected");
        QCOMPARE(stats.transport, "tls");
        const Json raw = json::parseObject(TarvexFFI::getStats());
        // s is still open here, so its stream counts as active.
        QCOMPARE(raw["active_streams"].get<int>(), 1);
        QCOMPARE(raw["connection_count"].get<int>(), 1);

        // The name localhost is relayed too.
        EchoServer second;
        // The first echo server is tied to the connection in s, so this one goes to a server of
        // its own.
        const Socket n(portOf(TarvexBridge::getListenAddr()));
        QCOMPARE(socksConnect(n, name("localhost", second.port())), 0);
        n.send({'h', 'i'});
        QCOMPARE(n.read(2), (std::vector<unsigned char>{'h', 'i'}));

        // A stop ends live connections.
        TarvexFFI::stopTunnel();
        QCOMPARE(s.read(1, 2000).size(), 0u);
    }

    void refusesWhatIsNotOnThisMachine_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("code");
        auto bytes = [](const std::vector<unsigned char>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size())); };
        // The codes are those of SOCKS5: 2 not allowed by the rules, 5 connection refused, 8
        // address type not supported. Targets off this machine get 2, while loopback targets are
        // really tried and get 5 because nothing listens on port 1.
        QTest::newRow("address elsewhere") << bytes(ipv4(192, 0, 2, 1, 80)) << 2;
        QTest::newRow("private address") << bytes(ipv4(10, 0, 0, 1, 443)) << 2;
        QTest::newRow("a name") << bytes(name("example.com", 443)) << 2;
        QTest::newRow("speed address, other port") << bytes(ipv4(198, 18, 0, 1, 80)) << 2;
        QTest::newRow("speed address, port 4") << bytes(ipv4(198, 18, 0, 1, 4)) << 2;
        QTest::newRow("speed neighbour") << bytes(ipv4(198, 18, 0, 2, 1)) << 2;
        QTest::newRow("closed loopback port") << bytes(ipv4(127, 0, 0, 1, 1)) << 5;
        QTest::newRow("closed port by name") << bytes(name("localhost", 1)) << 5;
        QTest::newRow("unknown address type") << QByteArray("\x09\x00\x00", 3) << 8;
    }
    void refusesWhatIsNotOnThisMachine()
    {
        QFETCH(QByteArray, target);
        QCOMPARE(start(), QString());
        const Socket s(portOf(TarvexBridge::getListenAddr()));
        QTEST(socksConnect(s, std::vector<unsigned char>(target.begin(), target.end())), "code");
    }

    void handshakeRules()
    {
        QCOMPARE(start(), QString());
        const quint16 port = portOf(TarvexBridge::getListenAddr());
        {
            // Only username/password offered: no acceptable method.
            const Socket s(port);
            s.send({5, 1, 2});
            QCOMPARE(s.read(2), (std::vector<unsigned char>{5, 0xff}));
        }
        {
            // BIND is not offered.
            const Socket s(port);
            s.send({5, 1, 0});
            s.read(2);
            s.send({5, 2, 0, 1, 127, 0, 0, 1, 0, 80});
            QCOMPARE(s.read(2), (std::vector<unsigned char>{5, 7}));
        }
        // Scripted refusals, for the client's own error paths.
        EngineStandin::set({{"socks_greeting", {5, 255}}});
        {
            const Socket s(port);
            s.send({5, 1, 0});
            QCOMPARE(s.read(2), (std::vector<unsigned char>{5, 0xff}));
        }
        // The null removes the scripted greeting, so the handshake gets as far as the request
        // again. The scripted 5 then replaces the 0 this target would otherwise get.
        EngineStandin::set({{"socks_greeting", nullptr}, {"socks_reply", 5}});
        {
            const Socket s(port);
            QCOMPARE(socksConnect(s, ipv4(198, 18, 0, 1, 1)), 5);
        }
    }

    void speedTestEndpoint()
    {
        // Shortens the endpoint's second to 100 ms, so timed runs finish quickly.
        EngineStandin::set({{"speed", {{"second_ms", 100}}}});
        QCOMPARE(start(), QString());
        const quint16 port = portOf(TarvexBridge::getListenAddr());

        // Latency: every 8-byte message comes back.
        {
            const Socket s(port);
            // The port selects the kind of test: 1 for download, 2 for upload, 3 for latency.
            // After the connect the client sends a 4-byte header, and its second byte is the
            // duration in seconds.
            QCOMPARE(socksConnect(s, ipv4(198, 18, 0, 1, 3)), 0);
            s.send({1, 3, 0, 0});
            for (int i = 0; i < 3; ++i) {
                // The last byte differs in each round, so a repeated earlier answer would not pass
                // for the current one.
                const std::vector<unsigned char> msg = {1, 2, 3, 4, 5, 6, 7, (unsigned char)i};
                s.send(msg);
                QVERIFY(s.read(8) == msg);
            }
        }
        // Download: data for the requested seconds (2 x 100 ms here), then the end.
        {
            const Socket s(port);
            QCOMPARE(socksConnect(s, ipv4(198, 18, 0, 1, 1)), 0);
            const auto t0 = std::chrono::steady_clock::now();
            s.send({1, 2, 0, 0});
            const qint64 got = s.readToEnd();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
            // Two shortened seconds make 200 ms, and the lower bound leaves 10 ms of tolerance. An
            // endpoint that ignored second_ms would need 2000 ms and fail the upper bound.
            QVERIFY2(ms >= 190 && ms < 2000, qPrintable(QString::number(ms)));
            QVERIFY(got > 1024 * 1024);
        }
        // Upload: the count of what arrived, big endian.
        {
            const Socket s(port);
            QCOMPARE(socksConnect(s, ipv4(198, 18, 0, 1, 2)), 0);
            s.send({1, 1, 0, 0});
            const std::vector<unsigned char> block(1024 * 1024, 0x5a);
            QVERIFY(s.send(block));
            // The count arrives while the client's side is still open: the end of the test period
            // triggers it, not a close by the client.
            const auto count = s.read(8);
            QCOMPARE(count.size(), 8u);
            quint64 n = 0;
            // Each byte shifts the earlier ones up by eight bits. The 1 MiB block arrives as 0, 0,
            // 0, 0, 0, 16, 0, 0, and 16 shifted by 16 bits is 1048576.
            for (unsigned char c : count)
                n = n << 8 | c;
            QCOMPARE(n, quint64(block.size()));
        }
        // The bytes show in the statistics.
        QVERIFY(TarvexBridge::getStats()->bytesDown > 1024 * 1024);
    }

    void speedTestEndpointMisbehavesOnRequest()
    {
        // Each kind of test gets its own fault. The connect still succeeds with code 0 in all
        // three cases, so the client meets the fault after the handshake.
        EngineStandin::set({{"speed", {{"second_ms", 50}, {"latency", "close"}, {"download", "silent"}, {"upload", "no_count"}}}});
        QCOMPARE(start(), QString());
        const quint16 port = portOf(TarvexBridge::getListenAddr());
        {
            const Socket s(port);
            QCOMPARE(socksConnect(s, ipv4(198, 18, 0, 1, 3)), 0);
            s.send({1, 3, 0, 0});
            QCOMPARE(s.read(8, 2000).size(), 0u); // closed after the header
        }
        {
            const Socket s(port);
            QCOMPARE(socksConnect(s, ipv4(198, 18, 0, 1, 1)), 0);
            s.send({1, 1, 0, 0});
            QCOMPARE(s.read(1, 300).size(), 0u); // silent, still open
        }
        {
            const Socket s(port);
            QCOMPARE(socksConnect(s, ipv4(198, 18, 0, 1, 2)), 0);
            s.send({1, 1, 0, 0});
            s.send(std::vector<unsigned char>(4096, 1));
            // The one requested second lasts 50 ms here, so a count would have come well within
            // the 300 ms.
            QCOMPARE(s.read(8, 300).size(), 0u); // never counts
        }
    }

    void settingsReachTheState()
    {
        QCOMPARE(start(), QString());
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::setKillSwitch(true))), "<none>");
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::setDnsUpstream("9.9.9.9:53"))), "<none>");
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::setDnsUpstream("nonsense"))), "invalid DNS upstream \"nonsense\"");
        QVERIFY(!TarvexBridge::isAutostartInstalled());
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::installAutostart())), "<none>");
        QVERIFY(TarvexBridge::isAutostartInstalled());
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::uninstallAutostart())), "<none>");
        QVERIFY(!TarvexBridge::isAutostartInstalled());
        QCoro::waitFor(TarvexBridge::recoverNetworking());
        QCoro::waitFor(TarvexBridge::recoverNetworking());

        const Json st = EngineStandin::state();
        QCOMPARE(js(st["kill_switch"]), "true");
        QCOMPARE(js(st["dns_upstream"]), "9.9.9.9:53");
        QCOMPARE(st["recoveries"].get<int>(), 2);
        QCOMPARE(js(json::parseObject(TarvexFFI::getStats())["kill_switch"]), "true");

        // What a connect sends becomes the engine's setting.
        TarvexFFI::stopTunnel();
        // Both values differ from those set above, so a setting left over from before the stop
        // would be noticed.
        QCOMPARE(TarvexFFI::startTunnel(R"({"server":"a:1","listen":"127.0.0.1:0","kill_switch":false,"dns_upstream":"8.8.4.4:53"})"), QString());
        QCOMPARE(js(EngineStandin::state()["kill_switch"]), "false");
        QCOMPARE(js(EngineStandin::state()["dns_upstream"]), "8.8.4.4:53");
    }

    void reconnectingIsScripted()
    {
        QCOMPARE(start(), QString());
        EngineStandin::set({{"conn_state", "reconnecting"}});
        QCOMPARE(TarvexBridge::getConnectionState(), "reconnecting");
        QCOMPARE(TarvexBridge::getStats()->connState, "reconnecting");
        // The state text and the connected flag are separate: reconnecting alone keeps connected
        // true, and it takes the explicit override below to turn it off. A null removes an
        // override.
        QVERIFY(TarvexBridge::getStats()->connected);
        EngineStandin::set({{"conn_state", nullptr}});
        QCOMPARE(TarvexBridge::getStats()->connState, "connected");
        EngineStandin::set({{"conn_state", "reconnecting"}, {"connected", false}});
        QVERIFY(!TarvexBridge::getStats()->connected);
        TarvexFFI::stopTunnel(); // a stop forgets it
        QCOMPARE(TarvexBridge::getConnectionState(), "disconnected");
    }

    void policyStatusAndCategories()
    {
        Json status = json::parseObject(TarvexBridge::getPolicyStatus());
        QCOMPARE(js(status["active"]), "false");
        QCOMPARE(js(status["reason"]), "tunnel_not_running");
        QCOMPARE(start(), QString());
        status = json::parseObject(TarvexBridge::getPolicyStatus());
        QCOMPARE(js(status["active"]), "true");
        QCOMPARE(status["categories"].size(), 3u);
        // A copy taken before the change, so its rule_count can be used further down. A missing
        // user_override means the user has made no choice.
        const Json ads = status["categories"][0];
        QCOMPARE(js(ads["code"]), "ads");
        QVERIFY(!ads.contains("user_override"));
        QVERIFY(ads["rule_count"].is_number_integer());
        const int rev = status["bundle_rev"].get<int>();
        const int rules = status["active_rule_count"].get<int>();

        QCOMPARE(text(TarvexBridge::setPolicyCategoryEnabled("ads", false)), "<none>");
        QCOMPARE(text(TarvexBridge::setPolicyCategoryEnabled("nope", true)), "unknown category: nope");
        status = json::parseObject(TarvexBridge::getPolicyStatus());
        QCOMPARE(js(status["categories"][0]["user_override"]), "false");
        // A change of category raises the revision, and switching ads off lowers the active count
        // by exactly that category's rules.
        QVERIFY(status["bundle_rev"].get<int>() > rev);
        QCOMPARE(status["active_rule_count"].get<int>(), rules - ads["rule_count"].get<int>());

        const QString overlay = R"([{"type":"domain_suffix","value":"bank.example","action":"bypass"}])";
        QCOMPARE(text(TarvexBridge::setUserPolicyOverlay(false, overlay)), "<none>");
        QCOMPARE(text(TarvexBridge::setUserPolicyOverlay(false, "{}")), "invalid overlay: expected a JSON list");
        const Json pol = EngineStandin::state()["policy"];
        // Still the first overlay: the "{}" was refused and must not have replaced it.
        QCOMPARE(js(pol["overlay"]), overlay);
        QCOMPARE(js(pol["overlay_disabled"]), "false");
        QCOMPARE(js(pol["categories"]["ads"]), "false");
        // Null stands for a category the user never touched, unlike the false of one switched off.
        QCOMPARE(js(pol["categories"]["local"]), "null");
    }

    void scriptsDelayHangAndQueue()
    {
        // A delay, then the real behaviour.
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 150}});
        const auto t0 = std::chrono::steady_clock::now();
        QCOMPARE(start(), QString());
        QVERIFY(std::chrono::steady_clock::now() - t0 >= 150ms);

        // A hang holds the call until released; the call log tells the order.
        EngineStandin::script("TarvexStopTunnel", {{"hang", true}});
        // The bridge call returns a task at once while the engine call hangs, so this thread can
        // go on to watch and release it. The tunnel still runs meanwhile, since the hang comes
        // before the stop takes effect.
        auto stop = TarvexBridge::stopTunnel();
        QTRY_COMPARE(EngineStandin::state()["hung"].get<int>(), 1);
        QCOMPARE(js(EngineStandin::state()["running"]), "true");
        EngineStandin::release();
        QCOMPARE(text(QCoro::waitFor(std::move(stop))), "<none>");
        QCOMPARE(js(EngineStandin::state()["running"]), "false");
        const Json calls = EngineStandin::calls();
        // The log holds just the start and the stop; the state() and release() calls in between do
        // not appear in it.
        QCOMPARE(calls.size(), 2u);
        QVERIFY(calls[1]["seq"].get<int>() > calls[0]["done"].get<int>()); // the stop began after the start ended
        QCOMPARE(js(calls[0]["args"][0]["psk"]), "<redacted>");

        // A queue answers in turn, then the real behaviour returns.
        EngineStandin::script("TarvexGetConnectionState", {{"queue", {"first", "second"}}});
        QCOMPARE(TarvexBridge::getConnectionState(), "first");
        QCOMPARE(TarvexBridge::getConnectionState(), "second");
        // The real answer is "disconnected" because the stop above has gone through.
        QCOMPARE(TarvexBridge::getConnectionState(), "disconnected");
        // A fixed reply replaces the behaviour: nothing starts.
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 0}, {"reply", ""}});
        QCOMPARE(start(), QString());
        QCOMPARE(js(EngineStandin::state()["running"]), "false");
        EngineStandin::unscript();
        QCOMPARE(start(), QString());
        QCOMPARE(js(EngineStandin::state()["running"]), "true");

        // Reset also frees a call that hangs, and the freed call does not act
        // on the engine the reset has cleaned: no tunnel comes up after it.
        EngineStandin::script("TarvexStartTunnel", {{"hang", true}});
        QString late;
        // A plain start() blocks its caller while it hangs, so it runs on a thread of its own.
        // late may be read only after the join.
        std::thread held([&late] { late = start(); });
        QTRY_COMPARE(EngineStandin::state()["hung"].get<int>(), 1);
        EngineStandin::reset();
        held.join();
        QCOMPARE(late, "engine reset");
        QCOMPARE(js(EngineStandin::state()["running"]), "false");
        QCOMPARE(EngineStandin::calls().size(), 0u);

        // A hold takes the next call only: the one after it runs at once, and
        // the held one, released, acts late on the engine as it finds it.
        EngineStandin::script("TarvexStartTunnel", {{"hold", 1}});
        QString first;
        std::thread holding([&first] { first = start(); });
        QTRY_COMPARE(EngineStandin::state()["hung"].get<int>(), 1);
        // Succeeds because the held start has not acted yet. The stop that follows matters too:
        // with a tunnel still running, the held call would be refused on release instead of
        // returning an empty reply.
        QCOMPARE(start(), QString());
        TarvexFFI::stopTunnel();
        QCOMPARE(js(EngineStandin::state()["running"]), "false");
        EngineStandin::release("TarvexStartTunnel");
        holding.join();
        QCOMPARE(first, QString());
        QCOMPARE(js(EngineStandin::state()["running"]), "true");
        const Json starts = EngineStandin::calls("TarvexStartTunnel");
        QCOMPARE(starts.size(), 2u);
        // Calls are listed in the order they began, so index 0 is the held one although it
        // finished last.
        QVERIFY(starts[0]["done"].get<int>() > starts[1]["done"].get<int>()); // the held one answered last
        EngineStandin::reset();

        // A bad command is refused with its reason.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, EngineStandin::control({{"cmd", "explode"}}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, EngineStandin::set({{"no_such_setting", 1}}));
    }

    void manyThreadsAtOnce()
    {
        QCOMPARE(start(), QString());
        // Failures are counted and checked after the joins because the QTest macros return from
        // the function they stand in, which inside a worker would be just the lambda.
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    if (!TunnelStats::fromReply(TarvexFFI::getStats()))
                        ++failures;
                    TarvexFFI::getPolicyStatus();
                    // Flips the setting on every round, so the 8 x 200 statistics replies are
                    // built while other threads change the state, and each must still parse.
                    TarvexFFI::setKillSwitch(i % 2);
                }
            });
        }
        for (auto& t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(EngineStandin::state()["replies_outstanding"].get<int>(), 0);
    }

private:
    // Keeps a missing error apart from an empty error text, which a plain value_or with an empty
    // string would merge.
    static QString text(const std::optional<QString>& v) { return v ? *v : QStringLiteral("<none>"); }
};

// Creates a QCoreApplication without a GUI; init() needs it for applicationDirPath().
QTEST_GUILESS_MAIN(StandinEngineTest)
#include "StandinEngineTest.moc"
