#include "backend/UserAgentClient.h"

#include "backend/BuildSettings.h"
#include "backend/Log.h"
#include "backend/ReplyWatch.h"
#include "backend/UserAgent.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tarvex {

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Sends one hop and waits for its head, for at most `limit`.
QCoro::Task<QNetworkReply*> sendHop(std::shared_ptr<QNetworkAccessManager> nam, const HttpRequest& request,
                                    std::chrono::milliseconds limit)
{
    QNetworkRequest nr(request.url);
    for (const auto& [name, value] : request.headers)
        nr.setRawHeader(name, value);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // sendCustomRequest for every method: a POST without a body then gets
    // no default Content-Type.
    QNetworkReply* reply = request.body.isEmpty() ? nam->sendCustomRequest(nr, request.method)
                                                  : nam->sendCustomRequest(nr, request.method, request.body);
    // The network thread stops reading once this much waits unread, so a
    // body arriving faster than it is read (an event stream's endless line)
    // is held back by the peer instead of piling up in memory.
    reply->setReadBufferSize(kReadBufferBytes);

    detail::ReplyLatch latch;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    limitTimer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &latch, &detail::ReplyLatch::fire);
    QObject::connect(reply, &QNetworkReply::finished, &latch, &detail::ReplyLatch::fire);
    QObject::connect(&limitTimer, &QTimer::timeout, &latch, [&] {
        timedOut = true;
        latch.fire();
    });
    bool cancelled = false;
    auto cancelHook = std::make_unique<AbortHook>(request.cancel, [&] {
        cancelled = true;
        latch.fire();
    });
    limitTimer.start(limit);
    co_await latch.wait();
    limitTimer.stop();
    cancelHook.reset();

    // The connections above end with the latch; the reply may still be
    // going (a body to come), so only a missing status counts here.
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (cancelled && !hasStatus) {
        reply->abort();
        reply->deleteLater();
        throw HttpFailure(HttpFailure::Kind::Client, QStringLiteral("request aborted"), request.url);
    }
    if (timedOut && !hasStatus) {
        reply->abort();
        reply->deleteLater();
        throw HttpFailure(HttpFailure::Kind::Client, UserAgentClient::headLimitMessage(), request.url);
    }
    if (!hasStatus) {
        const auto kind = detail::transportFailureKind(*reply).value_or(HttpFailure::Kind::Client);
        const QString text = detail::failureText(*reply, request.url);
        const bool nothingSent = detail::failedBeforeSending(*reply);
        reply->deleteLater();
        throw HttpFailure(kind, text, request.url, nothingSent);
    }
    co_return reply;
}

QCoro::Task<HttpResponse> perform(std::shared_ptr<QNetworkAccessManager> nam, HttpRequest request,
                                  std::chrono::milliseconds limit)
{
    for (int hop = 0;; ++hop) {
        if (request.cancel && request.cancel->requested())
            throw HttpFailure(HttpFailure::Kind::Client, QStringLiteral("request aborted"), request.url, true);
        if (!isPermittedBackendUrl(request.url))
            throw HttpFailure(HttpFailure::Kind::Client,
                              QStringLiteral("refused: plain http is allowed only to loopback hosts"), request.url,
                              true);
        QNetworkReply* reply = co_await sendHop(nam, request, limit);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (!isRedirect(status) || location.isEmpty()) {
            // The body is bounded like the head, unless it is meant to stay open.
            std::optional<std::chrono::milliseconds> stallLimit;
            if (!request.longLived)
                stallLimit = limit;
            HttpResponse response(nam, reply, request.url, stallLimit, UserAgentClient::headLimitMessage());
            response.abortWith(request.cancel);
            co_return response;
        }

        reply->abort();
        reply->deleteLater();
        if (hop >= UserAgentClient::kMaxRedirects)
            throw HttpFailure(HttpFailure::Kind::Protocol, QStringLiteral("too many redirects"), request.url);
        const QUrl target = request.url.resolved(QUrl::fromEncoded(location));
        const detail::RedirectCheck check = detail::checkRedirect(request.url, target);
        if (!check.allowed)
            throw HttpFailure(HttpFailure::Kind::Protocol, check.refusal, request.url);
        if (!check.keepAuthorization)
            request.removeHeader("Authorization");
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.clear();
            request.removeHeader("Content-Type");
        }
        // A 307 or 308 keeps the method and the body: the body of a sign-in,
        // a token refresh or an approval (a password, a refresh token, a
        // nonce) would be posted to whoever the redirect names.
        if (!request.body.isEmpty() && !check.sameOrigin)
            throw HttpFailure(HttpFailure::Kind::Protocol,
                              QStringLiteral("redirect with a request body to another origin refused"), request.url);
        request.url = target;
    }
}

} // namespace

namespace detail {

RedirectCheck checkRedirect(const QUrl& from, const QUrl& to)
{
    RedirectCheck check;
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        check.refusal = QStringLiteral("redirect to an unusable address refused");
        return check;
    }
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme == QLatin1String("http")) {
        check.refusal = QStringLiteral("redirect from https to http refused");
        return check;
    }
    check.allowed = true;
    check.sameOrigin = sameOrigin(from, to);
    check.keepAuthorization = check.sameOrigin;
    return check;
}

} // namespace detail

QString UserAgentClient::headLimitMessage()
{
    return QStringLiteral("request timed out after 15s — check network / DNS");
}

UserAgentClient::UserAgentClient(std::chrono::milliseconds headLimit)
    : inner_(new QNetworkAccessManager, [](QNetworkAccessManager* nam) { nam->deleteLater(); }), headLimit_(headLimit)
{
}

UserAgentClient::~UserAgentClient() = default;

QCoro::Task<HttpResponse> UserAgentClient::send(HttpRequest request)
{
    // Copied before the first suspension; `this` is not touched afterwards.
    auto nam = inner_;
    const auto limit = headLimit_;
    if (!request.hasHeader("User-Agent"))
        request.headers.append({"User-Agent", UserAgent::userAgent().toUtf8()});
    co_return co_await perform(std::move(nam), std::move(request), limit);
}

} // namespace tarvex
