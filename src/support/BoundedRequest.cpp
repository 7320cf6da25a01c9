#include "support/BoundedRequest.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <optional>

namespace tarvex {

namespace {

// Shared by the caller and the exchange it started, so that either may be
// first: the exchange with its reply or failure, the caller's timer with
// the time-out.
struct Exchange {
    QPromise<void> settled;
    bool finished = false;
    bool abandoned = false;
    std::optional<BufferedReply> reply;
    std::exception_ptr error;
    std::optional<HttpResponse> response;  // while the body is read

    void settle()
    {
        if (finished)
            return;
        finished = true;
        settled.finish();
    }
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
    x->settle();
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

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [x] { x->settle(); });
    timer.start(limit);
    runExchange(std::move(client), std::move(request), x);
    co_await done;
    timer.stop();

    if (x->reply)
        co_return std::move(*x->reply);
    if (x->error)
        std::rethrow_exception(x->error);
    // The limit passed first: stop the exchange; it ends on its own.
    x->abandoned = true;
    if (x->response)
        x->response->abort();
    throw HttpFailure(HttpFailure::Kind::Timeout, requestLimitMessage(limit), redactedUrl(url));
}

} // namespace tarvex
