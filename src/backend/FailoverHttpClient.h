#pragma once
// Tries the built-in base URL and then the fallback base URLs in turn when a
// request cannot reach the backend (no connection, TLS, time-out or a failure
// of the HTTP client, the head limit included); an HTTP status never causes a
// failover. A request that changes state (POST, PUT, PATCH, DELETE) goes to
// the next base URL only when it surely never left (refused, name not found,
// TLS handshake failed). The base URL that last answered is tried first next
// time, for as long as this client lives.

#include "backend/HttpTypes.h"

#include <QStringList>

#include <memory>

namespace tarvex {

class FailoverHttpClient final : public HttpClient {
public:
    // Candidates: `primary`, then `fallbacks`, each trimmed, empty ones and
    // repeats dropped (the first occurrence stays).
    FailoverHttpClient(const QStringList& fallbacks, std::shared_ptr<HttpClient> inner, const QString& primary);
    Q_DISABLE_COPY_MOVE(FailoverHttpClient)

    QCoro::Task<HttpResponse> send(HttpRequest request) override;

    const QStringList& candidates() const { return state_->candidates; }
    int preferredIndex() const { return state_->preferredIndex; }

    // The copy of `url` for candidate `index`: a URL that begins with
    // candidate 0 (both as Qt normalises them) gets candidate `index` in
    // place of it; any other stays.
    static QUrl urlFor(const QUrl& url, const QStringList& candidates, int index);

private:
    struct State {
        QStringList candidates;
        int preferredIndex = 0;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<HttpClient> inner_;
};

} // namespace tarvex
