/*
 * Reads a server-sent event response piece by piece and hands the name of each event line to a
 * handler. A stream object and its reading coroutine share one State: listen() starts the
 * coroutine, which opens the request, checks the status, feeds each piece to an EventLineReader
 * and reports the names. The end of the body or an exception leads to the done handler. cancel()
 * sets a flag that the coroutine checks after each wait and before each callback, so neither
 * handler is called once it is set.
 */
#include "account/ConfigEvents.h"

#include "backend/AccountService.h"
#include "backend/BackendErrors.h"

#include <QCoroTask>
#include <QStringDecoder>

#include <optional>
#include <string>

namespace tarvex {

QStringList EventLineReader::feed(const QByteArray& piece)
{
    QStringList names;
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char ch = piece.at(i);
        if (ch == '\n' && afterCr_ && i == 0 && partial_.isEmpty()) {
            // The LF of a CR LF pair whose CR ended the previous piece.
            afterCr_ = false;
            start = 1;
            continue;
        }
        // Any other byte settles a pending CR, so that a later LF is a line break of its own.
        afterCr_ = false;
        if (ch != '\r' && ch != '\n')
            continue;
        // The bytes since the last break join what earlier pieces left: "eve" followed by "nt: a"
        // and an LF is taken as the one line "event: a".
        append(piece.constData() + start, i - start);
        takeLine(partial_, names);
        partial_.clear();
        if (ch == '\r') {
            // A CR LF inside one piece is skipped as a pair. A CR as the last byte ends its line
            // at once; the flag then makes the next piece drop a leading LF, which would otherwise
            // read as an empty line and end the event.
            if (i + 1 < piece.size() && piece.at(i + 1) == '\n')
                ++i;
            else if (i + 1 == piece.size())
                afterCr_ = true;
        }
        start = i + 1;
    }
    // The unfinished tail passes the same bounds, so a line that never breaks cannot grow without
    // limit.
    append(piece.constData() + start, piece.size() - start);
    return names;
}

void EventLineReader::append(const char* data, qsizetype size)
{
    // Measured before the copy: a line of 65536 bytes is accepted, one of 65537 throws.
    const qsizetype line = partial_.size() + size;
    if (line > kMaxLine)
        throw TooLong("an event stream line is longer than " + std::to_string(kMaxLine) + " bytes");
    // An empty line is exempt, so that an event that has used up the bound can still be ended.
    if (line > 0 && eventBytes_ + line > kMaxEvent)
        throw TooLong("an event stream event is longer than " + std::to_string(kMaxEvent) + " bytes");
    partial_.append(data, size);
}

QStringList EventLineReader::finish()
{
    QStringList names;
    if (!partial_.isEmpty())
        takeLine(partial_, names);
    partial_.clear();
    eventBytes_ = 0;
    afterCr_ = false;
    return names;
}

// For "event: a", 8 bytes long, eventBytes_ goes from 0 to 9 and the name is "a". A bare "event:"
// gives an empty name, which is still added.
void EventLineReader::takeLine(const QByteArray& line, QStringList& names)
{
    // An empty line ends the event; every other one counts with its break.
    eventBytes_ = line.isEmpty() ? 0 : eventBytes_ + line.size() + 1;
    // Line breaks are ASCII, so every line holds whole UTF-8 sequences.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    if (decoder.hasError())
        throw Malformed();
    if (text.startsWith(QLatin1String("event:")))
        names.push_back(text.mid(6).trimmed());
}

// Owned jointly by the stream object and the coroutine, so the coroutine can still read
// `cancelled` after the ConfigEventStream is gone.
struct ConfigEventStream::State {
    std::shared_ptr<AccountService> service;
    QString accessToken;
    EventHandler onEvent;
    DoneHandler onDone;
    std::optional<HttpResponse> response;
    bool listening = false;
    bool cancelled = false;
};

namespace {

QCoro::Task<void> readStream(std::shared_ptr<ConfigEventStream::State> st)
{
    std::exception_ptr failure;
    try {
        AccountService::Call call = AccountService::Call::get(QStringLiteral("/v1/me/config/stream"), st->accessToken);
        call.extraHeaders.append({QByteArray("Accept"), QByteArray("text/event-stream")});
        call.extraHeaders.append({QByteArray("Cache-Control"), QByteArray("no-cache")});
        QCoro::Task<HttpResponse> opening = st->service->open(std::move(call));
        HttpResponse opened = co_await opening;
        if (st->cancelled)
            co_return;  // dropping the response aborts it
        const int status = opened.status();
        if (status == 401 || status == 403)
            throw AuthException(QStringLiteral("stream_unauthorized"), status);
        if (status != 200)
            throw ApiException(QStringLiteral("stream_http"), status);
        // Kept in the state, not in a local, so that cancel() can abort a read that is waiting.
        st->response.emplace(std::move(opened));

        EventLineReader reader;
        for (;;) {
            QCoro::Task<std::optional<QByteArray>> reading = st->response->readSome();
            std::optional<QByteArray> piece = co_await reading;
            if (st->cancelled)
                co_return;
            const QStringList names = piece ? reader.feed(*piece) : reader.finish();
            for (const QString& name : names) {
                // One piece can complete several event lines, and the handler for the previous
                // name may have cancelled.
                if (st->cancelled)
                    co_return;
                if (st->onEvent)
                    st->onEvent(name);
            }
            if (!piece)
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (st->cancelled)
        co_return;
    st->response.reset();
    // The handlers leave the state before the call, because `done` may destroy the stream object.
    ConfigEventStream::DoneHandler done = std::move(st->onDone);
    st->onEvent = nullptr;
    st->onDone = nullptr;
    if (done)
        done(failure);
}

} // namespace

ConfigEventStream::ConfigEventStream(std::shared_ptr<AccountService> service, QString accessToken)
    : state_(std::make_shared<State>())
{
    state_->service = std::move(service);
    state_->accessToken = std::move(accessToken);
}

ConfigEventStream::~ConfigEventStream()
{
    cancel();
}

void ConfigEventStream::listen(EventHandler onEvent, DoneHandler onDone)
{
    // One use per object: `listening` is never set back, so a reconnect needs a new
    // ConfigEventStream.
    if (state_->listening || state_->cancelled)
        return;
    state_->listening = true;
    state_->onEvent = std::move(onEvent);
    state_->onDone = std::move(onDone);
    std::shared_ptr<State> st = state_;  // the callbacks may destroy this object
    readStream(st);
}

void ConfigEventStream::cancel()
{
    if (state_->cancelled)
        return;
    // While the request is still opening there is no response to abort; the coroutine then finds
    // the flag set once open() completes, and drops the response.
    state_->cancelled = true;
    state_->onEvent = nullptr;
    state_->onDone = nullptr;
    // Aborting may resume the reader at once; it sees `cancelled` and stops.
    if (state_->response)
        state_->response->abort();
}

} // namespace tarvex
