#pragma once
// The account configuration's event stream: the line reader of its body and
// one subscription to /v1/me/config/stream.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tarvex {

class AccountService;

// Splits a server-sent event body into lines at CR, LF or CR LF (also when
// a CR LF pair falls across two pieces) and gives the names of its "event:"
// lines, trimmed. Every line must be UTF-8.
class EventLineReader final {
public:
    class Malformed : public std::runtime_error {
    public:
        Malformed() : std::runtime_error("the event stream is not UTF-8") {}
    };

    // The event names of the lines that `piece` completes. Throws Malformed.
    QStringList feed(const QByteArray& piece);
    // The end of the body: the event name of an unterminated last line, if any.
    QStringList finish();

private:
    void takeLine(const QByteArray& line, QStringList& names) const;

    QByteArray partial_;
    bool afterCr_ = false;
};

// One subscription to the event stream: the request starts at listen() and
// ends at the first failure, at the end of the body, or at cancel(). The
// callbacks run on the UI thread and never after cancel() or destruction.
class ConfigEventStream final {
public:
    using EventHandler = std::function<void(const QString& name)>;
    // No failure: the body ended. Otherwise an AuthException
    // "stream_unauthorized" (401, 403), an ApiException "stream_http" (other
    // statuses), an HttpFailure, or EventLineReader::Malformed.
    using DoneHandler = std::function<void(std::exception_ptr failure)>;

    ConfigEventStream(std::shared_ptr<AccountService> service, QString accessToken);
    ~ConfigEventStream();
    Q_DISABLE_COPY_MOVE(ConfigEventStream)

    void listen(EventHandler onEvent, DoneHandler onDone);
    void cancel();

    struct State;  // shared with the reading coroutine

private:
    std::shared_ptr<State> state_;
};

} // namespace tarvex
