#pragma once
// The HTTP client of the backend requests: adds the client's User-Agent and
// limits the wait for the response head (15 s by default). The body has the
// same limit on each wait for its next piece: a body that stalls fails with
// the head limit's message. A request marked long-lived (an event stream)
// reads its body without a limit, so an idle stream is not cut.
//
// Redirects (at most 5) are followed here, never from https to http, and the
// Authorization header is dropped when one leads to another origin; one to
// another origin that would carry the request's body along (a 307 or 308 of
// a POST) is refused as a failure. Plain
// http goes only to loopback hosts.

#include "backend/HttpTypes.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace tarvex {

class UserAgentClient final : public HttpClient {
public:
    static constexpr std::chrono::milliseconds kHeadLimit{15'000};
    static constexpr int kMaxRedirects = 5;
    // The failure message of the head limit.
    static QString headLimitMessage();

    explicit UserAgentClient(std::chrono::milliseconds headLimit = kHeadLimit);
    ~UserAgentClient() override;
    Q_DISABLE_COPY_MOVE(UserAgentClient)

    // Each call keeps the manager alive until its response is gone, so the
    // client may be dropped while requests are in flight.
    QCoro::Task<HttpResponse> send(HttpRequest request) override;

    std::chrono::milliseconds headLimit() const { return headLimit_; }

private:
    std::shared_ptr<QNetworkAccessManager> inner_;
    std::chrono::milliseconds headLimit_;
};

namespace detail {
// Whether a redirect from `from` to `to` may be followed, and whether the
// Authorization header may go with it.
struct RedirectCheck {
    bool allowed = false;
    bool sameOrigin = false;
    bool keepAuthorization = false;
    QString refusal;
};
RedirectCheck checkRedirect(const QUrl& from, const QUrl& to);
} // namespace detail

} // namespace tarvex
