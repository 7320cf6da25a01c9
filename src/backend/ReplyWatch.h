#pragma once
// Helpers of the transport (not for use outside backend/): a latch that a
// coroutine awaits until the first of several events fires, and the mapping
// of network errors to transport failures.

#include "backend/HttpTypes.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tarvex::detail {

class ReplyLatch final : public QObject {
    Q_OBJECT
public:
    bool fired() const { return fired_; }
    void fire()
    {
        if (fired_)
            return;
        fired_ = true;
        Q_EMIT done();
    }
    // Resumes once fire() has been called (at once when it already was).
    QCoro::Task<void> wait()
    {
        if (!fired_)
            co_await qCoro(this, &ReplyLatch::done);
    }

Q_SIGNALS:
    void done();

private:
    bool fired_ = false;
};

// A reply whose head has arrived, and the manager that must outlive it.
struct ReplyState {
    std::shared_ptr<QNetworkAccessManager> nam;
    QPointer<QNetworkReply> reply;
    QUrl url;
    std::optional<std::chrono::milliseconds> stallLimit;
    QString stallMessage;
    bool dropped = false;
    // The sender gave up on the request (HttpRequest::cancel).
    bool aborted = false;
    std::unique_ptr<AbortHook> abortHook;
    ~ReplyState();
    void drop();
};

// The failure kind of a reply's error; nullopt when the error only mirrors
// the HTTP status of a reply that has one (a reply with a status is a
// response, not a failure).
std::optional<HttpFailure::Kind> transportFailureKind(const QNetworkReply& reply);

// Whether the reply failed before the request could leave (refused, name
// not found, TLS handshake).
bool failedBeforeSending(const QNetworkReply& reply);

// A failure text for the reply's error with the request's query kept out.
QString failureText(const QNetworkReply& reply, const QUrl& url);

} // namespace tarvex::detail
