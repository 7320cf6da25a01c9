#include "speedtest/ChunkReader.h"

#include "speedtest/SpeedTestFailure.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace tarvex {

void ChunkReader::Closer::operator()(ChunkReader* reader) const
{
    if (!reader)
        return;
    reader->close();
    reader->deleteLater();
}

ChunkReader::Ptr ChunkReader::make(const Clock& clock) { return Ptr(new ChunkReader(clock)); }

ChunkReader::ChunkReader(const Clock& clock) : clock_(clock), socket_(new QTcpSocket(this))
{
    // The endpoint is reached through the engine or straight, never through
    // a proxy configured for the application.
    socket_->setProxy(QNetworkProxy::NoProxy);
    // The socket takes at most this much before it is read, and it is read
    // from the event loop, not inside its own notice: then a fast download
    // pauses the socket's notices until the data is taken, so the message
    // queue runs dry between reads. Qt's dispatcher on Windows fires timers
    // and sends posted events only then, and a stream of notices would hold
    // the whole window still for as long as the data flows.
    socket_->setReadBufferSize(kReadBuffer);
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        if (readQueued_)
            return;
        readQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { readQueued_ = false; onReadyRead(); }, Qt::QueuedConnection);
    });
    connect(socket_, &QTcpSocket::disconnected, this, &ChunkReader::onEnded);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ChunkReader::onError);
    connect(socket_, &QTcpSocket::connected, this, &ChunkReader::wake);
    connect(socket_, &QTcpSocket::bytesWritten, this, &ChunkReader::wake);
}

ChunkReader::~ChunkReader() = default;

Waker::Awaiter ChunkReader::waitUntil(qint64 deadlineMs)
{
    return waker_.wait(ms(deadlineMs - clock_.monotonicMs()));
}

QCoro::Task<void> ChunkReader::connectTo(QString host, quint16 port, ms limit, QString what)
{
    const qint64 deadline = clock_.monotonicMs() + limit.count();
    socket_->connectToHost(host, port);
    while (socket_->state() != QAbstractSocket::ConnectedState) {
        if (failure_ || ended_) {
            throw SpeedTestFailure(QStringLiteral("Connection to ") + host + QLatin1Char(':') + QString::number(port)
                                   + QStringLiteral(" failed: ") + failure_.value_or(socket_->errorString()));
        }
        if (!co_await waitUntil(deadline)) {
            socket_->abort();
            throw SpeedTestFailure::timedOut(limit, what);
        }
    }
}

void ChunkReader::write(const QByteArray& bytes)
{
    if (!closed_ && socket_->state() == QAbstractSocket::ConnectedState)
        socket_->write(bytes);
}

qint64 ChunkReader::bytesToWrite() const { return socket_->bytesToWrite(); }

QCoro::Task<bool> ChunkReader::flush(ms limit)
{
    const qint64 deadline = clock_.monotonicMs() + limit.count();
    while (socket_->bytesToWrite() > 0) {
        if (failure_)
            throw SpeedTestFailure(QStringLiteral("Connection error: ") + *failure_);
        if (ended_ || socket_->state() != QAbstractSocket::ConnectedState)
            co_return false;
        if (!co_await waitUntil(deadline))
            throw SpeedTestFailure::timedOut(limit, QStringLiteral("the connection to take the data"));
    }
    co_return true;
}

QCoro::Task<ChunkReader::Read> ChunkReader::readExact(qint64 n, ms limit)
{
    const qint64 deadline = clock_.monotonicMs() + limit.count();
    while (buffer_.size() < n) {
        if (failure_)
            throw SpeedTestFailure(QStringLiteral("Connection error: ") + *failure_);
        if (ended_)
            co_return Read{ReadStatus::ended, {}};
        if (!co_await waitUntil(deadline))
            co_return Read{ReadStatus::timedOut, {}};
    }
    Read out{ReadStatus::ok, buffer_.left(n)};
    buffer_.remove(0, n);
    co_return out;
}

void ChunkReader::takeStream(StreamHandlers handlers)
{
    streaming_ = true;
    handlers_ = std::move(handlers);
    QTimer::singleShot(0, this, [this] {
        if (!handlers_.onChunk)
            return;
        if (!buffer_.isEmpty())
            deliver({});
        if (failure_ && handlers_.onError)
            handlers_.onError(QStringLiteral("Connection error: ") + *failure_);
        else if (ended_)
            onEnded();
    });
}

void ChunkReader::cancelStream() { handlers_ = {}; }

void ChunkReader::deliver(QByteArrayView chunk)
{
    if (!streaming_) {
        buffer_.append(chunk);
        wake();
        return;
    }
    // Bytes buffered before the stream was taken go first.
    if (!buffer_.isEmpty()) {
        const QByteArray first = std::move(buffer_);
        buffer_.clear();
        if (handlers_.onChunk)
            handlers_.onChunk(first);
    }
    if (!chunk.isEmpty() && handlers_.onChunk)
        handlers_.onChunk(chunk);
}

void ChunkReader::onReadyRead()
{
    if (closed_)
        return;
    // The socket's own buffer hands over its block without copying it.
    const QByteArray data = socket_->readAll();
    if (!data.isEmpty())
        deliver(data);
}

void ChunkReader::onEnded()
{
    if (closed_)
        return;
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
    ended_ = true;
    wake();
    if (streaming_ && !streamEndReported_ && handlers_.onEnd) {
        if (!buffer_.isEmpty())
            deliver({});
        streamEndReported_ = true;
        handlers_.onEnd();
    }
}

void ChunkReader::onError()
{
    if (closed_)
        return;
    // The peer closing or resetting the connection ends it; nothing failed.
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
        onEnded();
        return;
    }
    if (failure_)
        return;
    failure_ = socket_->errorString();
    wake();
    if (streaming_ && handlers_.onError)
        handlers_.onError(QStringLiteral("Connection error: ") + *failure_);
}

void ChunkReader::close()
{
    if (closed_)
        return;
    closed_ = true;
    handlers_ = {};
    socket_->abort();
    wake();
}

} // namespace tarvex

#include "moc_ChunkReader.cpp"
