#pragma once
// The HTTP vocabulary of the backend client: a request as plain data (so the
// failover transport can copy it for another base URL), the streamed
// response, the transport failure and the client interface.

#include <QCoroTask>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "core/Abort.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvex {

namespace detail {
struct ReplyState;
}

// The most of a body kept unread at a time, and the most one read hands on.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header of that name (case-insensitive); null when absent.
const QByteArray* findHeader(const HttpHeaders& headers, const QByteArray& name);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;   // in the order they are sent
    QByteArray body;       // sent only when not empty
    // A body that is meant to stay open (an event stream): its reading has
    // no limit. Any other body fails when no piece arrives for the limit.
    bool longLived = false;
    // Lets the sender give up on the request (a limit of its own passed,
    // the session it was made for ended): the client then closes the
    // connection, whether the head has come or the body is being read, and
    // the send or the read fails with an HttpFailure of kind Client, "request
    // aborted". Copies of the request (the failover's) share it. Empty: the
    // request runs until its client's own limits end it.
    std::shared_ptr<Abort> cancel;

    // Case-insensitive.
    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
    // Replaces any header of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
};

// A request that did not get a response: no connection, a TLS failure, a
// time-out, a failure of the HTTP client itself, or a protocol failure.
// Its text never holds the query or the body of the request.
class HttpFailure : public std::runtime_error {
public:
    enum class Kind {
        Connection,  // refused, reset, closed without a reply, host not found
        Tls,         // TLS handshake failed
        Timeout,     // the network layer timed out
        Client,      // the HTTP client gave up (the head limit, a refused address, an abort)
        Protocol,    // a malformed reply, or a redirect refused
    };
    // `nothingSent`: the request surely never left (the connection was
    // refused, the name not found, the TLS handshake failed, the address was
    // refused here), so sending it elsewhere cannot apply it twice.
    HttpFailure(Kind kind, QString message, const QUrl& url, bool nothingSent = false);

    Kind kind() const noexcept { return kind_; }
    bool nothingSent() const noexcept { return nothingSent_; }
    const QString& message() const noexcept { return message_; }
    // The request's address without query, fragment and user info.
    const QUrl& url() const noexcept { return url_; }
    // The failover transport tries the next base URL after these.
    bool triesNextBaseUrl() const noexcept { return kind_ != Kind::Protocol; }

private:
    Kind kind_;
    QString message_;
    QUrl url_;
    bool nothingSent_ = false;
};

// The address as it may appear in a failure text or a log: no query,
// fragment or user info.
QUrl redactedUrl(const QUrl& url);

// A response whose head has arrived; the body is read on demand. With a
// stall limit, a read that waits that long without a piece of the body fails
// with an HttpFailure of kind Client and `stallMessage`, and the reply is
// aborted. Dropping the response aborts the reading.
class HttpResponse {
public:
    HttpResponse(std::shared_ptr<QNetworkAccessManager> nam, QNetworkReply* reply, QUrl url,
                 std::optional<std::chrono::milliseconds> stallLimit = std::nullopt, QString stallMessage = {});
    HttpResponse(HttpResponse&& other) noexcept = default;
    HttpResponse& operator=(HttpResponse&& other) noexcept;
    ~HttpResponse();
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    int status() const { return status_; }
    const QUrl& url() const;
    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
    HttpHeaders headers() const;

    // The rest of the body. Throws HttpFailure when the connection fails first.
    QCoro::Task<QByteArray> readAll();
    // The next piece of the body; nullopt at its end. Throws HttpFailure.
    QCoro::Task<std::optional<QByteArray>> readSome();
    // Text of body bytes: the charset of the Content-Type; without one,
    // UTF-8 for application/json and Latin-1 for every other type.
    QString decode(const QByteArray& body) const;
    void abort();
    // The reading ends with "request aborted" when `cancel` is asked for.
    void abortWith(const std::shared_ptr<Abort>& cancel);

private:
    // Shared with the coroutines that read the body, so that dropping the
    // response while one waits ends it with a failure instead of a dangling read.
    std::shared_ptr<detail::ReplyState> state_;
    int status_ = 0;
};

// Anything that sends a request and answers its response once the head is in.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace tarvex
