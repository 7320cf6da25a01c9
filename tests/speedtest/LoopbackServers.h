#pragma once
// Small speed-test peers on 127.0.0.1 for the tests: an endpoint with one
// listening port per mode, and a SOCKS5 proxy that serves the endpoint's
// modes itself after a CONNECT. Both can be told to misbehave.

#include "speedtest/SpeedTestSettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <optional>

class QTcpSocket;

namespace tarvex::test {

using std::chrono::milliseconds;

class LoopbackEndpoint final : public QObject {
    Q_OBJECT
public:
    enum class Mode { download = 1, upload = 2, latency = 3 };

    struct Behaviour {
        enum class Latency { echo, closeAfterHeader, silent } latency = Latency::echo;
        enum class Download { send, silent } download = Download::send;
        // stall: stops reading after the header, so the client's sending backs up.
        enum class Upload { count, noCount, stall } upload = Upload::count;
        // How long to send or read; the header's seconds when not set.
        std::optional<milliseconds> downloadFor;
        std::optional<milliseconds> uploadFor;
        // A count to report instead of the bytes really received.
        std::optional<quint64> reportedCount;
    };

    explicit LoopbackEndpoint(QObject* parent = nullptr);

    // The endpoint's address and ports, for the direct path.
    SpeedTestEndpoint endpoint() const;
    // Serves one connection in `mode` (used by the proxy after a CONNECT).
    void serve(QTcpSocket* socket, Mode mode);

    Behaviour behaviour;
    // The header of each connection, in order of arrival, with its mode.
    QList<QPair<Mode, QByteArray>> headers;
    // Bytes the upload connections received after their header.
    qint64 uploadReceived = 0;
    int connections = 0;

private:
    QTcpServer download_;
    QTcpServer upload_;
    QTcpServer latency_;
};

class LoopbackSocksProxy final : public QObject {
    Q_OBJECT
public:
    struct Script {
        // Reply to the greeting; empty: say nothing.
        QByteArray greetingReply = QByteArray("\x05\x00", 2);
        bool closeAfterGreeting = false;   // close instead of replying
        // Reply code of the CONNECT reply; nullopt: say nothing.
        std::optional<int> connectReply = 0;
        bool shortConnectReply = false;    // send only two bytes, then close
    };

    explicit LoopbackSocksProxy(LoopbackEndpoint& endpoint, QObject* parent = nullptr);

    QString listenAddress() const;   // "127.0.0.1:<port>"
    Script script;
    QList<QByteArray> greetings;     // the greetings received
    QList<QByteArray> requests;      // the CONNECT requests received
    int connections = 0;

private:
    LoopbackEndpoint& endpoint_;
    QTcpServer server_;
};

} // namespace tarvex::test
