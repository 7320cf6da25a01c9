// Opening the connections of the speed-test phases: straight to the endpoint
// or through the engine's SOCKS5 listener.

#include "speedtest/SpeedTestFailure.h"
#include "speedtest/SpeedTestPhases.h"

#include <QStringList>

#include <algorithm>

namespace tarvex::speedtest {

// The clamp keeps the second byte between 1 and 30, so the narrowing cast loses nothing and a
// duration of 0 still goes out as 1. The last two bytes stay zero.
QByteArray modeHeader(int seconds)
{
    QByteArray header(4, '\0');
    header[0] = 0x01;
    header[1] = static_cast<char>(std::clamp(seconds, 1, 30));
    return header;
}

// Rounds up to whole seconds, so 1500 ms gives (1500 + 999) / 1000 = 2. A negative duration counts
// as 0, and the cap of 30 is applied before the narrowing to int.
int headerSeconds(std::chrono::milliseconds duration)
{
    const qint64 ms = std::max<qint64>(duration.count(), 0);
    return static_cast<int>(std::min<qint64>((ms + 999) / 1000, 30));
}

// The strings and settings are taken by value because the coroutine frame must own them across
// suspensions. The clock is only referenced, by the returned reader too, so it must outlive both.
QCoro::Task<ChunkReader::Ptr> openTunnelSocket(QString socksListen, quint16 port, SpeedTestSettings settings,
                                               const Clock& clock)
{
    if (!socksListen.isEmpty())
        co_return co_await openViaSocks5(socksListen, port, settings, clock);
    ChunkReader::Ptr reader = ChunkReader::make(clock);
    co_await reader->connectTo(settings.endpoint.address.toString(), port, settings.timings.directConnectLimit,
                               QStringLiteral("the connection to the speed-test endpoint"));
    co_return reader;
}

QCoro::Task<ChunkReader::Ptr> openViaSocks5(QString socksListen, quint16 port, SpeedTestSettings settings,
                                            const Clock& clock)
{
    const SpeedTestTimings& t = settings.timings;
    // Exactly one colon is accepted, so an IPv6 literal is refused here before a socket exists.
    const QStringList parts = socksListen.split(QLatin1Char(':'));
    if (parts.size() != 2)
        throw SpeedTestFailure::raised(QStringLiteral("invalid SOCKS listen \"") + socksListen + QLatin1Char('"'));
    bool ok = false;
    const int proxyPort = parts[1].toInt(&ok, 10);
    // The range is checked on the int, before the cast to quint16 below, which would turn 70000
    // into 4464.
    if (!ok || proxyPort <= 0 || proxyPort > 65535)
        throw SpeedTestFailure::raised(QStringLiteral("invalid SOCKS port \"") + socksListen + QLatin1Char('"'));

    ChunkReader::Ptr reader = ChunkReader::make(clock);
    co_await reader->connectTo(parts[0], static_cast<quint16>(proxyPort), t.socksConnectLimit,
                               QStringLiteral("the connection to the SOCKS5 listener"));

    // Version 5, one method: no authentication.
    reader->write(QByteArray("\x05\x01\x00", 3));
    const ChunkReader::Read greeting = co_await reader->readExact(2, t.socksGreetingLimit);
    if (greeting.status == ChunkReader::ReadStatus::timedOut)
        throw SpeedTestFailure::timedOut(t.socksGreetingLimit, QStringLiteral("the SOCKS5 greeting reply"));
    if (greeting.status == ChunkReader::ReadStatus::ended || greeting.bytes != QByteArray("\x05\x00", 2))
        throw SpeedTestFailure::raised(QStringLiteral("SOCKS5 no-auth not accepted"));

    // CONNECT to the endpoint's IPv4 address and port, high byte first.
    const quint32 ip = settings.endpoint.address.toIPv4Address();
    // The explicit length keeps the zero byte, at which a plain C string would stop. With four
    // address bytes and two port bytes the request is ten bytes long; port 443 ends it with 0x01
    // 0xBB.
    QByteArray request("\x05\x01\x00\x01", 4);
    request.append(static_cast<char>((ip >> 24) & 0xff));
    request.append(static_cast<char>((ip >> 16) & 0xff));
    request.append(static_cast<char>((ip >> 8) & 0xff));
    request.append(static_cast<char>(ip & 0xff));
    request.append(static_cast<char>((port >> 8) & 0xff));
    request.append(static_cast<char>(port & 0xff));
    reader->write(request);

    // Ten bytes is the length of a reply that carries an IPv4 address. Taking all of them leaves
    // the endpoint's own data at the front of the buffer for the caller's next read.
    const ChunkReader::Read reply = co_await reader->readExact(10, t.socksReplyLimit);
    if (reply.status == ChunkReader::ReadStatus::timedOut)
        throw SpeedTestFailure::timedOut(t.socksReplyLimit, QStringLiteral("the SOCKS5 CONNECT reply"));
    // The unsigned cast keeps codes above 127 positive, so -1 can only mean that the connection
    // ended before a full reply.
    const int rep = reply.status == ChunkReader::ReadStatus::ok ? static_cast<unsigned char>(reply.bytes[1]) : -1;
    if (rep != 0)
        throw SpeedTestFailure::raised(QStringLiteral("SOCKS5 CONNECT failed (rep=") + QString::number(rep)
                                       + QLatin1Char(')'));
    co_return reader;
}

} // namespace tarvex::speedtest
