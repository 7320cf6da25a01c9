/*
 * Implements the HTTP value types over Qt's network classes: header lookup, failures with redacted
 * URLs, and a response whose body is read piece by piece. A response shares its ReplyState with
 * any running readSome, so a read can outlive the response object. Dropping that state, by abort,
 * by destruction or through the cancel hook, ends the network reply, and a waiting read then fails
 * instead of hanging. Qt's error codes are sorted into failure kinds, with errors that merely
 * mirror an HTTP status left out.
 */
#include "backend/HttpTypes.h"

#include "backend/ReplyWatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

namespace tarvex {

// Returns the first match. The pointer refers into the list, so it must not be kept across a
// change to the headers.
const QByteArray* findHeader(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    return nullptr;
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    return findHeader(headers, name) != nullptr;
}

// A missing header and an empty one look alike here; hasHeader tells them apart.
QByteArray HttpRequest::header(const QByteArray& name) const
{
    const QByteArray* value = findHeader(headers, name);
    return value ? *value : QByteArray();
}

// Replaces all headers of that name, in any letter case, and puts the new one last.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray& name)
{
    headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QUrl redactedUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

// The base class is initialised first, so it reads the message before it is moved into message_.
// Both the text and the stored URL lose the query, fragment and user info, which may hold tokens
// or a nonce.
HttpFailure::HttpFailure(Kind kind, QString message, const QUrl& url, bool nothingSent)
    : std::runtime_error((message + QStringLiteral(" (") + redactedUrl(url).toString() + QStringLiteral(")")).toStdString()),
      kind_(kind), message_(std::move(message)), url_(redactedUrl(url)), nothingSent_(nothingSent)
{
}

namespace detail {

std::optional<HttpFailure::Kind> transportFailureKind(const QNetworkReply& reply)
{
    using E = QNetworkReply::NetworkError;
    using K = HttpFailure::Kind;
    const E error = reply.error();
    const int code = int(error);
    // Qt reports a 404 as error 203 and a 500 as error 401. With a status present these are
    // answered requests, not transport failures. A connection closed in the middle of a 200 body
    // has code 2 and still counts as a failure.
    const bool hasStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // 201-299 content errors, 401-499 server errors and the "invalid
    // operation" of a 400 all mirror the status.
    if (hasStatus && ((code >= 201 && code <= 299) || (code >= 401 && code <= 499) || error == E::ProtocolInvalidOperationError))
        return std::nullopt;
    switch (error) {
    case E::NoError:
        return std::nullopt;
    case E::TimeoutError:
        return K::Timeout;
    case E::SslHandshakeFailedError:
        return K::Tls;
    case E::OperationCanceledError:
        return K::Client;
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure:
        return K::Protocol;
    default:
        break;
    }
    // The same code ranges without a status: no proper HTTP answer stands behind them.
    if ((code >= 201 && code <= 299) || (code >= 401 && code <= 499))
        return K::Protocol;
    return K::Connection;
}

// Lists the errors raised before any request bytes leave. Time-outs and closed connections give
// false, since the backend may already have acted on the request.
bool failedBeforeSending(const QNetworkReply& reply)
{
    using E = QNetworkReply::NetworkError;
    switch (reply.error()) {
    case E::ConnectionRefusedError:
    case E::HostNotFoundError:
    case E::SslHandshakeFailedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// Whole addresses are replaced first, then the bare query. The other way round, a shortened query
// would keep the whole address from matching.
QString failureText(const QNetworkReply& reply, const QUrl& url)
{
    QString text = reply.errorString();
    // Qt may quote the address it failed on; never let the query through.
    for (const QString& form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()})
        if (!form.isEmpty())
            text.replace(form, redactedUrl(url).toString());
    if (url.hasQuery()) {
        for (const QString& q : {url.query(QUrl::FullyEncoded), url.query(QUrl::FullyDecoded)})
            if (!q.isEmpty())
                text.replace(q, QStringLiteral("…"));
    }
    return text;
}

} // namespace detail

detail::ReplyState::~ReplyState()
{
    drop();
}

// Can be called repeatedly. The flag is set before abort(), which emits finished and may wake a
// reader; that reader must find the state already dropped.
void detail::ReplyState::drop()
{
    if (dropped)
        return;
    dropped = true;
    abortHook.reset();
    if (QNetworkReply* r = reply.data()) {
        if (!r->isFinished())
            r->abort();
        // Deletion is deferred because this may run inside one of the reply's own signals.
        r->deleteLater();
    }
}

HttpResponse::HttpResponse(std::shared_ptr<QNetworkAccessManager> nam, QNetworkReply* reply, QUrl url,
                           std::optional<std::chrono::milliseconds> stallLimit, QString stallMessage)
    : state_(std::make_shared<detail::ReplyState>())
{
    // The manager is the parent of its replies, so it has to live as long as this state.
    state_->nam = std::move(nam);
    state_->reply = reply;
    state_->url = std::move(url);
    state_->stallLimit = stallLimit;
    state_->stallMessage = std::move(stallMessage);
    // Without a status attribute this is 0.
    status_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept
{
    // Without this test, self-assignment would abort the very reply it should keep.
    if (this != &other) {
        abort();
        state_ = std::move(other.state_);
        status_ = other.status_;
    }
    return *this;
}

HttpResponse::~HttpResponse()
{
    abort();
}

void HttpResponse::abort()
{
    if (state_)
        state_->drop();
}

void HttpResponse::abortWith(const std::shared_ptr<Abort>& cancel)
{
    if (!state_ || !cancel)
        return;
    // The hook is stored in the state itself, so a shared pointer in its callback would form a
    // cycle and the state would never be freed.
    std::weak_ptr<detail::ReplyState> weak = state_;
    state_->abortHook = std::make_unique<AbortHook>(cancel, [weak] {
        if (auto st = weak.lock()) {
            // Set before drop, so a waiting readSome reports "request aborted" and not a dropped
            // response.
            st->aborted = true;
            st->drop();
        }
    });
}

const QUrl& HttpResponse::url() const
{
    static const QUrl none;
    return state_ ? state_->url : none;
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    // After a drop the reply gets deleted and headers read as empty, while the status and URL
    // remain.
    QNetworkReply* reply = state_ ? state_->reply.data() : nullptr;
    return reply ? reply->rawHeader(name) : QByteArray();
}

HttpHeaders HttpResponse::headers() const
{
    HttpHeaders out;
    if (QNetworkReply* reply = state_ ? state_->reply.data() : nullptr)
        for (const auto& pair : reply->rawHeaderPairs())
            out.append(pair);
    return out;
}

// A failure midway throws, and the pieces gathered so far are lost.
QCoro::Task<QByteArray> HttpResponse::readAll()
{
    QByteArray body;
    for (;;) {
        std::optional<QByteArray> piece = co_await readSome();
        if (!piece)
            break;
        body += *piece;
    }
    co_return body;
}

// Gives the next piece as soon as some bytes are there, or an empty optional at a regular end of
// the body. Failures and aborts throw.
QCoro::Task<std::optional<QByteArray>> HttpResponse::readSome()
{
    // Only the shared state is touched after a suspension: the response
    // itself may be gone by then.
    const std::shared_ptr<detail::ReplyState> st = state_;
    if (!st)
        throw HttpFailure(HttpFailure::Kind::Client, QStringLiteral("the response was dropped"), QUrl());
    for (;;) {
        QNetworkReply* reply = st->reply.data();
        if (st->dropped || !reply)
            throw HttpFailure(HttpFailure::Kind::Client,
                              st->aborted ? QStringLiteral("request aborted") : QStringLiteral("the response was dropped"),
                              st->url);
        // Buffered bytes go out before the finished test, so the tail of a body is delivered even
        // when the reply has ended or failed.
        if (reply->bytesAvailable() > 0)
            co_return reply->read(kReadBufferBytes);
        if (reply->isFinished()) {
            if (const auto kind = detail::transportFailureKind(*reply))
                throw HttpFailure(*kind, detail::failureText(*reply, st->url), st->url);
            co_return std::nullopt;
        }
        // A new latch for each wait. Its connections end with it, so a late signal cannot reach an
        // old one. Destruction of the reply wakes it too, or the wait would never end.
        detail::ReplyLatch latch;
        QObject::connect(reply, &QIODevice::readyRead, &latch, &detail::ReplyLatch::fire);
        QObject::connect(reply, &QNetworkReply::finished, &latch, &detail::ReplyLatch::fire);
        QObject::connect(reply, &QObject::destroyed, &latch, &detail::ReplyLatch::fire);
        // A body that stops coming ends like a head that never came.
        QTimer stall;
        bool stalled = false;
        // The limit covers one wait, not the whole body: with a limit of 30 s, a piece every 20 s
        // can go on indefinitely.
        if (st->stallLimit) {
            stall.setSingleShot(true);
            stall.setTimerType(Qt::PreciseTimer);
            QObject::connect(&stall, &QTimer::timeout, &latch, [&] {
                stalled = true;
                latch.fire();
            });
            stall.start(*st->stallLimit);
        }
        co_await latch.wait();
        stall.stop();
        QNetworkReply* now = st->reply.data();
        // Data or the end may arrive together with the time-out, and then they win and the loop
        // handles them.
        if (stalled && !st->dropped && now && now->bytesAvailable() == 0 && !now->isFinished()) {
            st->drop();
            throw HttpFailure(HttpFailure::Kind::Client, st->stallMessage, st->url);
        }
    }
}

QString HttpResponse::decode(const QByteArray& body) const
{
    const QByteArray type = header("Content-Type").toLower();
    QByteArray charset;
    // For example, `text/html; charset="UTF-8"` yields utf-8, with the quotes removed.
    for (QByteArray part : type.split(';')) {
        part = part.trimmed();
        if (part.startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    // Without a charset, exactly application/json is read as UTF-8 and other types as Latin-1.
    if (charset.isEmpty()) {
        const QByteArray mime = type.split(';').value(0).trimmed();
        if (mime == "application/json")
            return QString::fromUtf8(body);
        return QString::fromLatin1(body);
    }
    QStringDecoder decoder(charset.constData());
    // A charset name Qt does not know falls back to UTF-8 instead of failing.
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

} // namespace tarvex
