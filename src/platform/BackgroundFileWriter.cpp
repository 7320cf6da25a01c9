/*
 * Writes a file on a thread of its own, so that callers reporting changes do not wait for the
 * disk. changed() raises `asked_`; the worker renders and writes, then sets `written_` to the
 * count it had seen, and the two being equal means nothing is pending. flush() blocks until its
 * count is reached, whenWritten() gives a future for the same, and the destructor has the worker
 * finish before joining it. One mutex guards the counters, flags and waiters.
 */
#include "platform/BackgroundFileWriter.h"

#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>

namespace tarvex {

// `target` is the value of `asked_` when the future was requested; the first write reaching it
// settles the promise.
struct BackgroundFileWriter::Waiter {
    quint64 target = 0;
    QPromise<bool> promise;
};

BackgroundFileWriter::BackgroundFileWriter(QString path, Render render, Options options)
    : path_(std::move(path)), render_(std::move(render)), options_(std::move(options))
{
    // Started in the body, when the members run() uses are already constructed.
    thread_ = std::thread([this] { run(); });
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // The last write covered every change; nothing should be left waiting.
    for (auto& waiter : waiters_) {
        waiter->promise.addResult(ok_);
        waiter->promise.finish();
    }
}

void BackgroundFileWriter::changed()
{
    {
        std::lock_guard lock(mutex_);
        ++asked_;
    }
    wake_.notify_all();
}

bool BackgroundFileWriter::lastWriteFailed() const
{
    std::lock_guard lock(mutex_);
    return !ok_;
}

int BackgroundFileWriter::writes() const
{
    std::lock_guard lock(mutex_);
    return attempts_;
}

QFuture<bool> BackgroundFileWriter::whenWritten()
{
    // Checking and queueing under one lock keeps a write from completing in between and leaving
    // the waiter behind.
    std::lock_guard lock(mutex_);
    if (written_ >= asked_)
        return QtFuture::makeReadyFuture(ok_);
    auto waiter = std::make_unique<Waiter>();
    waiter->target = asked_;
    waiter->promise.start();
    QFuture<bool> future = waiter->promise.future();
    waiters_.push_back(std::move(waiter));
    return future;
}

bool BackgroundFileWriter::flush()
{
    std::unique_lock lock(mutex_);
    const quint64 target = asked_;
    // A count and not a flag, so one flush() returning does not cancel the hurry of another.
    ++hurry_;
    wake_.notify_all();
    done_.wait(lock, [&] { return written_ >= target; });
    --hurry_;
    return ok_;
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || asked_ > written_; });
        // On stopping, a failed last write is tried once more even when no change is pending.
        if (stopping_ && asked_ == written_ && ok_)
            return;
        // Lets further changes join this write: three changes in the interval raise `asked_` from
        // 0 to 3 and cost one write. changed() does not cut the interval short; flush() and
        // stopping do.
        if (!stopping_ && hurry_ == 0)
            wake_.wait_for(lock, options_.gather, [&] { return stopping_ || hurry_ > 0; });
        // Taken before rendering: a change arriving during the write raises `asked_` above
        // `target` and so gets another round.
        const quint64 target = asked_;
        const bool last = stopping_;
        ++attempts_;
        // render_() and the write run on this thread without the lock, so changed() is not held up
        // by the disk.
        lock.unlock();

        QString error;
        if (std::optional<QByteArray> bytes = render_())
            error = options_.writeFile ? options_.writeFile(path_, *bytes) : writeAtomically(path_, *bytes);
        else
            error = QStringLiteral("nothing to write");
        if (!error.isEmpty())
            qCWarning(lcPlatform).noquote() << options_.what + QStringLiteral(": ") + error;

        lock.lock();
        // Advances after a failure too, which releases flush() with false and leaves the next
        // attempt to the next change or to stopping.
        written_ = target;
        ok_ = error.isEmpty();
        done_.notify_all();
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            if ((*it)->target > written_) {
                ++it;
                continue;
            }
            (*it)->promise.addResult(ok_);
            (*it)->promise.finish();
            it = waiters_.erase(it);
        }
        if (last)
            return;
    }
}

QString BackgroundFileWriter::writeAtomically(const QString& path, const QByteArray& bytes)
{
    // A folder that cannot be made shows as the file that cannot be opened.
    makePrivateFolder(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces `path` only in commit(), so a failed write
    // leaves the old contents.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot open for writing ") + path;
    // Access is restricted before the first byte is written, so the contents are not exposed in
    // between.
    if (!makeOwnerOnly(f)) {
        f.cancelWriting();
        return QStringLiteral("cannot make private ") + path;
    }
    // The result is not needed here: QSaveFile remembers a write error and commit() then fails.
    f.write(bytes);
    if (!f.commit())
        return QStringLiteral("write failed ") + path;
    return {};
}

} // namespace tarvex
