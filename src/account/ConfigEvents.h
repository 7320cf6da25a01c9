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
//
// The stream stays open for the whole session, so what it may hold back is
// bounded: a line longer than kMaxLine bytes, or an event (the lines up to
// an empty one, each with its line break) longer than kMaxEvent, is refused
// as soon as it passes the bound, before the rest of it is kept.
class EventLineReader final {
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;
    static constexpr qsizetype kMaxEvent = 64 * 1024;

    class Malformed : public std::runtime_error {
    public:
        Malformed() : std::runtime_error("the event stream is not UTF-8") {}
    };
    class TooLong : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The event names of the lines that `piece` completes. Throws Malformed
    // and TooLong.
    QStringList feed(const QByteArray& piece);
    // The end of the body: the event name of an unterminated last line, if any.
    QStringList finish();

private:
    // Adds bytes to the line being read, unless that takes it past a bound.
    void append(const char* data, qsizetype size);
    void takeLine(const QByteArray& line, QStringList& names);

    QByteArray partial_;
    // The bytes of the event being read, before the line in `partial_`.
    qsizetype eventBytes_ = 0;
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
    // statuses), an HttpFailure, EventLineReader::Malformed or TooLong.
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
