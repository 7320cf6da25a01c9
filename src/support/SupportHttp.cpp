#include "support/SupportHttp.h"

#include "support/AccountLink.h"

#include "backend/BackendErrors.h"
#include "core/TimeLimit.h"

#include <QFuture>
#include <QPromise>
#include <QUrl>

#include <exception>
#include <optional>

namespace tarvex {

namespace {

// Shared by the caller and the exchange it started, so that the caller may
// give up on it when the limit passes first.
struct Exchange {
    QPromise<void> settled;
    bool abandoned = false;
    std::optional<BufferedReply> reply;
    std::exception_ptr error;
    std::optional<HttpResponse> response;  // while the body is read
};

QCoro::Task<void> runExchange(std::shared_ptr<HttpClient> client, HttpRequest request, std::shared_ptr<Exchange> x)
{
    try {
        auto sending = client->send(std::move(request));
        HttpResponse response = co_await std::move(sending);
        if (!x->abandoned) {
            x->response.emplace(std::move(response));
            BufferedReply reply;
            reply.status = x->response->status();
            reply.headers = x->response->headers();
            auto reading = x->response->readAll();
            reply.body = co_await std::move(reading);
            reply.text = x->response->decode(reply.body);
            x->reply = std::move(reply);
        }
    } catch (...) {
        x->error = std::current_exception();
    }
    // The response stays in `x`: the caller may be inside its abort() now.
    x->settled.finish();
}

} // namespace

QString encodePathSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString requestLimitMessage(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return QStringLiteral("request timed out after ") + QString::number(seconds) + QStringLiteral("s");
}

QCoro::Task<BufferedReply> sendWithin(std::shared_ptr<HttpClient> client, HttpRequest request,
                                      std::chrono::milliseconds limit)
{
    auto x = std::make_shared<Exchange>();
    x->settled.start();
    QFuture<void> done = x->settled.future();
    const QUrl url = request.url;
    // Stopped at the limit, and with whatever the request was made within (its session).
    auto cancel = Abort::within(request.cancel);
    request.cancel = cancel;

    runExchange(std::move(client), std::move(request), x);
    // At the limit the exchange is stopped, whether its head came or not (a
    // request left waiting for one holds a connection until the peer lets go).
    QCoro::Task<bool> limited = awaitWithin(done, limit, cancel);
    co_await limited;

    if (x->reply)
        co_return std::move(*x->reply);
    if (x->error)
        std::rethrow_exception(x->error);
    // The limit passed first; the stopped exchange ends on its own.
    x->abandoned = true;
    if (x->response)
        x->response->abort();
    throw HttpFailure(HttpFailure::Kind::Timeout, requestLimitMessage(limit), redactedUrl(url));
}

namespace {

QCoro::Task<BufferedReply> sendOnce(AuthorisedRequest spec, QUrl url, QString token, std::shared_ptr<Abort> session)
{
    HttpRequest request;
    request.cancel = std::move(session);
    request.method = spec.method;
    request.url = std::move(url);
    for (const auto& [name, value] : spec.headers)
        request.setHeader(name, value);
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    if (spec.body) {
        request.setHeader("Content-Type", "application/json");
        request.body = QByteArray::fromStdString(json::write(*spec.body));
    }
    auto pending = sendWithin(spec.client, std::move(request), spec.limit);
    BufferedReply reply = co_await std::move(pending);
    if (reply.status == 401)
        throw ApiException(QStringLiteral("unauthorized"), 401);
    if (reply.status < 200 || reply.status > 299) {
        if (spec.refuse)
            spec.refuse(reply.status);
        throw ApiException(QStringLiteral("http_") + QString::number(reply.status), reply.status);
    }
    co_return reply;
}

} // namespace

QCoro::Task<BufferedReply> sendAuthorised(AuthorisedRequest spec)
{
    AccountSession* account = spec.account.get();
    if (!account)
        throw AuthException(QStringLiteral("not_logged_in"), 401);
    const QUrl url(accountlink::serverUrl(account) + spec.path, QUrl::TolerantMode);
    // The request belongs to the session installed now: its token, and its stop.
    const std::weak_ptr<SessionScope> scope = account->scope();
    std::shared_ptr<Abort> stop;
    if (const std::shared_ptr<SessionScope> live = scope.lock(); live && !live->closed())
        stop = live->abort();
    else
        throw AuthException(QStringLiteral("not_logged_in"), 401);
    std::function<QCoro::Task<BufferedReply>(QString)> call = [spec, url, stop](QString token) {
        return sendOnce(spec, url, std::move(token), stop);
    };
    // Only the session's stop is kept across the wait, never the session.
    auto pending = SessionScope::withAccessToken<BufferedReply>(scope, std::move(call));
    co_return co_await std::move(pending);
}

} // namespace tarvex
