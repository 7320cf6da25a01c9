#pragma once
// One request's answer in the making. Qt 6.4's QHttpServer has no streaming
// API, so the responder lives on the heap and writes the status line, the
// headers and the body pieces by hand; the library deletes the socket when
// the peer goes, so every write checks it first.

#include "StandinTypes.h"

#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace tarvex::standin {

class HttpExchange final {
public:
    HttpExchange(QHttpServerResponder&& responder, QTcpSocket* socket);
    ~HttpExchange();
    Q_DISABLE_COPY_MOVE(HttpExchange)

    // The peer is still connected.
    bool alive() const;
    QTcpSocket* socket() const { return socket_.data(); }

    // Status line and headers, then the body (when the reply has one) with
    // its Content-Length. 204 and 304 get neither a Content-Length nor a body.
    void writeReply(const Reply& reply);
    // Status line and headers only; pieces follow with writePiece.
    void writeHead(int status, const Headers& headers);
    void writePiece(const QByteArray& bytes);
    // Ends a body without a length by closing the connection.
    void finish();
    // Drops the connection without an answer.
    void abort();

private:
    std::unique_ptr<QHttpServerResponder> responder_;
    QPointer<QTcpSocket> socket_;
};

// The HTTP listener. Every request goes to `handler` (which owns the routing):
// QHttpServer's own router matches decoded paths, so "a%2Fb" would be two
// segments; the stand-in routes on the encoded path itself.
class HttpListener final : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<void(const QHttpServerRequest&, std::shared_ptr<HttpExchange>)>;
    explicit HttpListener(Handler handler, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler handler_;
};

} // namespace tarvex::standin
