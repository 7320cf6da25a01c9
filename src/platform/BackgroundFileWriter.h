#pragma once
// Rewrites one file whole and atomically on a thread of its own, so that the
// thread that changes the data (the UI thread) never waits on the disk.
//
// The owner keeps its data in memory, changes it at once and calls changed().
// The writer thread then asks `render` for the bytes of the current state and
// replaces the file with them. Changes that arrive within `gather` of the
// first, or while a write runs, are written together. A failed write is
// logged; the next change writes the whole state again. The destructor writes
// what is still owed (or what failed last) and waits for it, so the last
// state reaches the file before the owner goes. A crash loses at most the
// changes of the last moment, never the file: the old one stays until the
// new one is complete.

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvex {

class BackgroundFileWriter final {
public:
    // Called on the writer thread: the file's bytes for the state as it is
    // now, or none when they cannot be made (the write then counts as failed).
    // It must take the owner's lock itself.
    using Render = std::function<std::optional<QByteArray>()>;
    // Puts `bytes` in the file at `path`; an empty text once the file holds
    // them, else what went wrong. Runs on the writer thread.
    using WriteFile = std::function<QString(const QString& path, const QByteArray& bytes)>;

    struct Options {
        // How long the writer waits after a first change for others to join it.
        std::chrono::milliseconds gather{20};
        // None: writeAtomically.
        WriteFile writeFile;
        // Starts each line logged, e.g. "preferences".
        QString what = QStringLiteral("file");
    };

    BackgroundFileWriter(QString path, Render render, Options options);
    // Writes what is owed, then ends the thread.
    ~BackgroundFileWriter();
    Q_DISABLE_COPY_MOVE(BackgroundFileWriter)

    // The data changed; returns at once.
    void changed();
    // The last write failed and no later one has succeeded yet.
    bool lastWriteFailed() const;
    // Waits until every change made so far has been written or has failed;
    // true when the file holds them. For tests and tools, not the UI thread.
    bool flush();
    // Finishes once every change made so far has been written or has
    // failed, without blocking: true when the file holds them. The result
    // is set on the writer thread; an awaiting coroutine resumes on its own.
    QFuture<bool> whenWritten();
    // How many writes have been attempted.
    int writes() const;

    const QString& path() const { return path_; }

    // The default WriteFile: QSaveFile into the file's folder (made when
    // missing), renamed over the old file once complete; the file and a
    // folder it makes are the user's alone (PrivateFiles.h).
    static QString writeAtomically(const QString& path, const QByteArray& bytes);

private:
    void run();

    const QString path_;
    const Render render_;
    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the writer: a change, a flush or the end
    std::condition_variable done_;  // flush(): a write ended
    quint64 asked_ = 0;   // numbers the changes
    quint64 written_ = 0; // the change number the last attempt covered
    bool ok_ = true;      // the last attempt succeeded
    int hurry_ = 0;       // flushes waiting: no gathering
    int attempts_ = 0;
    bool stopping_ = false;
    // whenWritten(): the change number each one waits for.
    struct Waiter;
    std::vector<std::unique_ptr<Waiter>> waiters_;
    std::thread thread_;
};

} // namespace tarvex
