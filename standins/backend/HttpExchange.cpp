/*
 * Writes one HTTP answer by hand over a connection, and passes each incoming request to the
 * handler together with such an answer. A complete reply goes through writeReply; a stream or a
 * body sent in pieces calls writeHead once and then writePiece. Writes to a lost connection are
 * dropped silently.
 */
#include "HttpExchange.h"

namespace tarvex::standin {

HttpExchange::HttpExchange(QHttpServerResponder&& responder, QTcpSocket* socket)
    : responder_(std::make_unique<QHttpServerResponder>(std::move(responder))), socket_(socket)
{
}

HttpExchange::~HttpExchange() = default;

bool HttpExchange::alive() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void HttpExchange::writeHead(int status, const Headers& headers)
{
    if (!alive())
        return;
    responder_->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    for (const auto& [name, value] : headers)
        responder_->writeHeader(name, value);
    // The first body write ends the header block and flushes it.
    responder_->writeBody("");
}

void HttpExchange::writePiece(const QByteArray& bytes)
{
    if (!alive() || bytes.isEmpty())
        return;
    responder_->writeBody(bytes);
}

void HttpExchange::writeReply(const Reply& reply)
{
    if (!alive())
        return;
    Headers headers = reply.headers;
    // A reply without a body must not announce a length, which is what keeps 204 and 304 bare.
    if (reply.hasBody)
        headers.append({"Content-Length", QByteArray::number(reply.body.size())});
    writeHead(reply.status, headers);
    if (reply.hasBody)
        writePiece(reply.body);
}

void HttpExchange::finish()
{
    // Bytes still queued are sent before the connection closes, whereas abort discards them.
    if (alive())
        socket_->disconnectFromHost();
}

void HttpExchange::abort()
{
    if (socket_)
        socket_->abort();
}

HttpListener::HttpListener(Handler handler, QObject* parent)
    : QAbstractHttpServer(parent), handler_(std::move(handler))
{
}

bool HttpListener::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Shared ownership lets the handler keep the exchange and answer after this function has
    // returned.
    handler_(request, std::make_shared<HttpExchange>(makeResponder(request, socket), socket));
    return true;
}

void HttpListener::missingHandler(const QHttpServerRequest&, QTcpSocket*)
{
    // Never reached: handleRequest answers every request.
}

} // namespace tarvex::standin

#include "moc_HttpExchange.cpp"
