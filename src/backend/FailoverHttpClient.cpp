#include "backend/FailoverHttpClient.h"

#include "backend/Log.h"

#include <exception>
#include <vector>

namespace tarvex {

FailoverHttpClient::FailoverHttpClient(const QStringList& fallbacks, std::shared_ptr<HttpClient> inner,
                                       const QString& primary)
    : state_(std::make_shared<State>()), inner_(std::move(inner))
{
    QStringList all{primary};
    all += fallbacks;
    for (const QString& candidate : all) {
        const QString t = candidate.trimmed();
        if (!t.isEmpty() && !state_->candidates.contains(t))
            state_->candidates.append(t);
    }
}

namespace {

// A base URL as Qt writes it back (lower-case scheme and host, encoding made
// uniform), so that it compares with the text of a request's URL.
QString normalised(const QString& baseUrl)
{
    return QUrl(baseUrl, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}

// GET and HEAD change nothing on the backend: sending them again is harmless.
bool safeToResend(const QByteArray& method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

} // namespace

QUrl FailoverHttpClient::urlFor(const QUrl& url, const QStringList& candidates, int index)
{
    if (index == 0 || index >= candidates.size() || candidates.isEmpty())
        return url;
    const QString text = url.toString(QUrl::FullyEncoded);
    const QString first = normalised(candidates.first());
    if (!text.startsWith(first))
        return url;
    return QUrl(normalised(candidates[index]) + text.mid(first.size()), QUrl::TolerantMode);
}

QCoro::Task<HttpResponse> FailoverHttpClient::send(HttpRequest request)
{
    // Shared state only: the client may be dropped while this runs.
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<HttpClient> inner = inner_;
    if (state->candidates.size() < 2)
        co_return co_await inner->send(std::move(request));

    const int preferred = state->preferredIndex;
    std::vector<int> order{preferred};
    for (int i = 0; i < int(state->candidates.size()); ++i)
        if (i != preferred)
            order.push_back(i);

    std::exception_ptr last;
    for (const int i : order) {
        HttpRequest copy = request;
        copy.url = urlFor(request.url, state->candidates, i);
        try {
            HttpResponse response = co_await inner->send(std::move(copy));
            // Whatever its status: a response means the base URL is reachable.
            state->preferredIndex = i;
            co_return response;
        } catch (const HttpFailure& failure) {
            // A request its sender gave up on goes nowhere else.
            if (!failure.triesNextBaseUrl() || (request.cancel && request.cancel->requested()))
                throw;
            // A request that changes state may have reached the backend
            // (a time-out, a connection dropped mid-exchange): sent again
            // elsewhere it would be applied twice. The caller sees the failure.
            if (!safeToResend(request.method) && !failure.nothingSent())
                throw;
            qCInfo(lcBackend).noquote() << "[backend] base URL" << state->candidates[i] << "unreachable:"
                                        << failure.message();
            last = std::current_exception();
        }
    }
    std::rethrow_exception(last);
}

} // namespace tarvex
