/*
 * Plays the server side of a speed test on loopback, with an optional SOCKS5 proxy in front. Three
 * TCP servers, one per mode, hand each connection to an EndpointSession, which reads a four-byte
 * header and then sends, counts or echoes as the endpoint's behaviour says. A ProxySession follows
 * its script through greeting and CONNECT, then passes the same socket on to the endpoint.
 * Sessions are children of their socket and go when it disconnects, but they hold references to
 * the endpoint and the proxy, which must outlive them.
 */
#include "speedtest/LoopbackServers.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace tarvex::test {

namespace {

// One connection served by the endpoint.
class EndpointSession final : public QObject {
public:
    EndpointSession(LoopbackEndpoint& endpoint, QTcpSocket* socket, LoopbackEndpoint::Mode mode)
        : QObject(socket), endpoint_(endpoint), socket_(socket), mode_(mode), chunk_(65'536, 'x')
    {
        timer_.setSingleShot(true);
        connect(socket, &QTcpSocket::readyRead, this, &EndpointSession::onRead);
        // The next blocks go out from the event loop, not from inside the
        // socket's notice: on Windows a loopback peer takes every block at
        // once, and a refill from each notice would keep the message queue
        // from ever running dry, where Qt's dispatcher sends posted events
        // (the client's own resumptions among them) but once per pass.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            // Several notices can come before the event loop runs again; the flag lets them share
            // one queued refill.
            if (!pumpQueued_) {
                pumpQueued_ = true;
                // The flag is cleared before pump(), so notices for the new blocks can queue the
                // next refill. With this as the context, the call is dropped if the session is
                // gone by then.
                QMetaObject::invokeMethod(this, [this] { pumpQueued_ = false; pump(); }, Qt::QueuedConnection);
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(&timer_, &QTimer::timeout, this, &EndpointSession::onTimer);
        ++endpoint_.connections;
        // Bytes may have arrived before readyRead was connected, and no signal would come for
        // them. With nothing to read, this simply waits for the header.
        onRead();
    }

private:
    using B = LoopbackEndpoint::Behaviour;

    void onRead()
    {
        // Leaves the data in the socket, so that the sender's side fills up.
        if (stalled_)
            return;
        buffer_ += socket_->readAll();
        if (!headerDone_) {
            // TCP may split the header, so shorter input stays in the buffer until four bytes are
            // there. Bytes behind the header are handled further down in the same call.
            if (buffer_.size() < 4)
                return;
            const QByteArray header = buffer_.left(4);
            buffer_.remove(0, 4);
            headerDone_ = true;
            endpoint_.headers.push_back({mode_, header});
            // The second header byte gives the duration in seconds: 5 becomes 5000 ms. The
            // unsigned cast keeps values from 128 up from turning negative.
            start(static_cast<unsigned char>(header[1]) * 1000);
        }
        switch (mode_) {
        case LoopbackEndpoint::Mode::latency:
            if (endpoint_.behaviour.latency == B::Latency::echo) {
                // Echoes whole blocks of 8 bytes. Of 20 bytes, 16 go back and 4 wait for the rest.
                while (buffer_.size() >= 8) {
                    socket_->write(buffer_.left(8));
                    buffer_.remove(0, 8);
                }
            } else {
                buffer_.clear();
            }
            break;
        case LoopbackEndpoint::Mode::upload:
            // received_ counts this connection for its own reply, while uploadReceived adds up all
            // connections.
            received_ += buffer_.size();
            endpoint_.uploadReceived += buffer_.size();
            buffer_.clear();
            break;
        case LoopbackEndpoint::Mode::download:
            buffer_.clear();
            break;
        }
    }

    void start(int headerMs)
    {
        const B& b = endpoint_.behaviour;
        switch (mode_) {
        case LoopbackEndpoint::Mode::latency:
            // Closes from the event loop, because start() runs inside onRead() and possibly inside
            // the constructor. The socket is the context, so the call is dropped if it is deleted
            // first.
            if (b.latency == B::Latency::closeAfterHeader)
                QTimer::singleShot(0, socket_, [s = socket_] { s->disconnectFromHost(); });
            break;
        case LoopbackEndpoint::Mode::download:
            // Otherwise no timer starts and nothing is sent, and the connection just stays open.
            if (b.download == B::Download::send) {
                sending_ = true;
                timer_.start(b.downloadFor ? b.downloadFor->count() : headerMs);
                pump();
            }
            break;
        case LoopbackEndpoint::Mode::upload:
            if (b.upload == B::Upload::stall) {
                stalled_ = true;
                // Stops Qt from buffering more than a byte, so unread data stays in the system and
                // the client's writes back up.
                socket_->setReadBufferSize(1);
            }
            timer_.start(b.uploadFor ? b.uploadFor->count() : headerMs);
            break;
        }
    }

    void onTimer()
    {
        const B& b = endpoint_.behaviour;
        if (mode_ == LoopbackEndpoint::Mode::download) {
            // Stops the refills first. disconnectFromHost() then still writes out what is buffered
            // before it closes.
            sending_ = false;
            socket_->disconnectFromHost();
        } else if (mode_ == LoopbackEndpoint::Mode::upload && b.upload == B::Upload::count) {
            QByteArray count(8, '\0');
            // The reply is 8 bytes, most significant first: 300 received bytes end in 0x01 0x2C. A
            // reportedCount replaces the true number, and the connection is left open.
            qToBigEndian<quint64>(b.reportedCount.value_or(static_cast<quint64>(received_)), count.data());
            socket_->write(count);
        }
    }

    void pump()
    {
        // Tops the socket's buffer up to 1 MiB, which is 16 blocks of 65,536 bytes from empty.
        // Without the limit the loop would not end while the socket is connected.
        while (sending_ && socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesToWrite() < (1 << 20))
            socket_->write(chunk_);
    }

    LoopbackEndpoint& endpoint_;
    QTcpSocket* socket_;
    LoopbackEndpoint::Mode mode_;
    QByteArray chunk_;
    QByteArray buffer_;
    QTimer timer_;
    bool pumpQueued_ = false;
    bool headerDone_ = false;
    bool sending_ = false;
    bool stalled_ = false;
    qint64 received_ = 0;
};

// One connection to the proxy, until its CONNECT succeeds.
class ProxySession final : public QObject {
public:
    ProxySession(LoopbackSocksProxy& proxy, LoopbackEndpoint& endpoint, QTcpSocket* socket,
                 const LoopbackSocksProxy::Script& script)
        : QObject(socket), proxy_(proxy), endpoint_(endpoint), socket_(socket), script_(script)
    {
        connect(socket, &QTcpSocket::readyRead, this, &ProxySession::onRead);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onRead()
    {
        buffer_ += socket_->readAll();
        if (!greeted_) {
            // A greeting is taken as three bytes: version, number of methods and a single method.
            if (buffer_.size() < 3)
                return;
            proxy_.greetings.push_back(buffer_.left(3));
            buffer_.remove(0, 3);
            greeted_ = true;
            if (script_.closeAfterGreeting) {
                socket_->disconnectFromHost();
                return;
            }
            // An empty reply means silence: the greeting is recorded and the connection stays
            // open.
            if (script_.greetingReply.isEmpty())
                return;
            socket_->write(script_.greetingReply);
            // Only version 5 with "no authentication" goes on to the request. The length is given
            // because the second byte is zero and would end a plain literal.
            if (script_.greetingReply != QByteArray("\x05\x00", 2))
                return;
        }
        // Ten bytes make a CONNECT request with an IPv4 address: four of header, four of address
        // and two of port.
        if (buffer_.size() < 10)
            return;
        const QByteArray request = buffer_.left(10);
        buffer_.remove(0, 10);
        proxy_.requests.push_back(request);
        if (!script_.connectReply)
            return;
        if (script_.shortConnectReply) {
            // Sends two of the ten reply bytes and closes, so the client meets a reply that breaks
            // off.
            socket_->write(QByteArray("\x05\x05", 2));
            socket_->disconnectFromHost();
            return;
        }
        QByteArray reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        // The second byte is the reply code: zero means connected, and other values make the proxy
        // close after the reply.
        reply[1] = static_cast<char>(*script_.connectReply);
        socket_->write(reply);
        if (*script_.connectReply != 0) {
            socket_->disconnectFromHost();
            return;
        }
        // The port is read high byte first and picks the mode instead of a real port: bytes 0 and
        // 2 give the Mode whose value is 2.
        const int port = (static_cast<unsigned char>(request[8]) << 8) | static_cast<unsigned char>(request[9]);
        // From here the endpoint's session reads the socket, so this one must stop listening
        // before serve() or both would take bytes. The connection that deletes the socket has the
        // socket as receiver and stays.
        disconnect(socket_, nullptr, this, nullptr);
        QTcpSocket* socket = socket_;
        // Deferred, since this code still runs inside the session's own slot.
        deleteLater();
        endpoint_.serve(socket, static_cast<LoopbackEndpoint::Mode>(port));
    }

    LoopbackSocksProxy& proxy_;
    LoopbackEndpoint& endpoint_;
    QTcpSocket* socket_;
    LoopbackSocksProxy::Script script_;
    QByteArray buffer_;
    bool greeted_ = false;
};

void listenOnLoopback(QTcpServer& server)
{
    // Port 0 lets the system pick a free port, so test programs can run side by side. Without a
    // listener no test could work, so failure ends the program.
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen on loopback: %s", qPrintable(server.errorString()));
}

} // namespace

LoopbackEndpoint::LoopbackEndpoint(QObject* parent) : QObject(parent)
{
    const QPair<QTcpServer*, Mode> servers[] = {
        {&download_, Mode::download}, {&upload_, Mode::upload}, {&latency_, Mode::latency}};
    for (const auto& [server, mode] : servers) {
        listenOnLoopback(*server);
        // The pointer and mode are copied into the lambda, because the array they come from ends
        // with the constructor.
        connect(server, &QTcpServer::newConnection, this, [this, server = server, mode = mode] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server->nextPendingConnection())
                serve(s, mode);
        });
    }
}

SpeedTestEndpoint LoopbackEndpoint::endpoint() const
{
    SpeedTestEndpoint e;
    e.address = QHostAddress::LocalHost;
    e.downloadPort = download_.serverPort();
    e.uploadPort = upload_.serverPort();
    e.latencyPort = latency_.serverPort();
    return e;
}

// The session is owned by its socket, so no pointer is kept here.
void LoopbackEndpoint::serve(QTcpSocket* socket, Mode mode) { new EndpointSession(*this, socket, mode); }

LoopbackSocksProxy::LoopbackSocksProxy(LoopbackEndpoint& endpoint, QObject* parent)
    : QObject(parent), endpoint_(endpoint)
{
    listenOnLoopback(server_);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            ++connections;
            // The session copies the script, so a test that changes it affects later connections
            // only.
            new ProxySession(*this, endpoint_, s, script);
        }
    });
}

QString LoopbackSocksProxy::listenAddress() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort());
}

} // namespace tarvex::test

#include "moc_LoopbackServers.cpp"
