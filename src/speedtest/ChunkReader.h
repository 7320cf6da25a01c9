#pragma once
// One TCP connection of a speed-test phase with a buffered reader over it.
//
// Received bytes collect in a buffer that `readExact` takes from, until
// `takeStream` turns the connection into a stream of chunks handed straight
// to the caller's handlers (the download's fast path: no copy and no
// coroutine step per chunk). A remote close, or a reset by the peer, is the end of
// the connection, not an error.

#include "core/Clock.h"
#include "speedtest/Waker.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class QTcpSocket;

namespace tarvex {

class ChunkReader final : public QObject {
    Q_OBJECT
public:
    using ms = std::chrono::milliseconds;

    enum class ReadStatus { ok, ended, timedOut };
    struct Read {
        ReadStatus status = ReadStatus::ok;
        QByteArray bytes;
    };
    struct StreamHandlers {
        // The chunk is only valid during the call.
        std::function<void(QByteArrayView)> onChunk;
        std::function<void()> onEnd;
        std::function<void(const QString&)> onError;
    };

    // Closes the connection and deletes the reader once control is back in
    // the event loop (the reader may be inside one of its socket's signals).
    struct Closer {
        void operator()(ChunkReader* reader) const;
    };
    using Ptr = std::unique_ptr<ChunkReader, Closer>;

    static Ptr make(const Clock& clock);
    ~ChunkReader() override;
    Q_DISABLE_COPY_MOVE(ChunkReader)

    // Connects to host and port; throws SpeedTestFailure on error or when
    // `limit` passes first (`what` names the step in the time-out text).
    QCoro::Task<void> connectTo(QString host, quint16 port, ms limit, QString what);

    void write(const QByteArray& bytes);
    qint64 bytesToWrite() const;
    // Waits until every written byte has been handed to the system. False
    // when the connection ended first; throws on an error or a time-out.
    QCoro::Task<bool> flush(ms limit);

    // Exactly n bytes, or `ended` when the connection ended first, or
    // `timedOut` when `limit` passed first. A stored error is thrown.
    QCoro::Task<Read> readExact(qint64 n, ms limit);

    // From now on every received chunk goes to the handlers. Bytes already
    // buffered arrive as one chunk, and an end already seen is reported,
    // right after this call returns.
    void takeStream(StreamHandlers handlers);
    // Stops calling the stream's handlers.
    void cancelStream();

    bool ended() const { return ended_; }
    const std::optional<QString>& failure() const { return failure_; }
    // Closes the connection; a failure to close is ignored.
    void close();

private:
    explicit ChunkReader(const Clock& clock);

    // Suspends until woken (true) or until `deadline` (monotonic ms) passes (false).
    Waker::Awaiter waitUntil(qint64 deadlineMs);
    void wake() { waker_.wake(); }

    void onReadyRead();
    void onEnded();
    void onError();
    void deliver(QByteArrayView chunk);

    const Clock& clock_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    static constexpr qint64 kReadBuffer = 1 << 20;
    bool readQueued_ = false;
    bool ended_ = false;
    bool closed_ = false;
    std::optional<QString> failure_;
    bool streaming_ = false;
    StreamHandlers handlers_;
    bool streamEndReported_ = false;
    Waker waker_;
};

} // namespace tarvex
