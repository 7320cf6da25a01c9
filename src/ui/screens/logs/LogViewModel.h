#pragma once
// The log viewer: the end of the engine's log, copy and clear.
//
// Reads and clears run on the disk one at a time, in the order they were
// asked for, and the newest request decides what shows: a read that was
// asked for before a Clear or before another read lands nowhere.

#include "core/Async.h"
#include "core/SerialWorker.h"
#include "ui/LoadState.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarvex {

class LogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // Empty: no file, or an empty one ("No log file found at:" and the path).
    // A read that failed shows its failure as the text.
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)

public:
    // How the file is read and emptied; both run on a worker thread.
    static constexpr int kShownLines = 200;
    static constexpr qint64 kWindowBytes = 512 * 1024;

    struct FileAccess {
        // The last lines; none when there is no file; throws when it cannot be read.
        std::function<std::optional<QString>(const QString& path)> read;
        std::function<bool(const QString& path)> wipe;
        // The file on disk: its last kShownLines lines, from at most its
        // last kWindowBytes bytes (readLogTail); emptied in place.
        static FileAccess onDisk();
    };

    explicit LogViewModel(QObject* parent = nullptr);
    // `path`: the engine's log file; none where the local-data folder is unknown.
    LogViewModel(std::optional<QString> path, int noticeMs, FileAccess files = FileAccess::onDisk(),
                 QObject* parent = nullptr);

    QString text() const { return text_; }
    LoadState* loadState() { return &state_; }
    const LoadState* loadState() const { return &state_; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void clear();

    QCoro::Task<void> load();
    QCoro::Task<void> clearLogs();

Q_SIGNALS:
    void changed();

private:
    // What a request leaves on screen: the text to show, or none to keep
    // the one shown (a clear that failed).
    using Shown = std::optional<QString>;
    void land(const Shown& shown);

    std::optional<QString> path_;
    int noticeMs_;
    FileAccess files_;
    QString text_;
    LoadState state_;
    LatestWins<Shown> requests_;
    // Last, so it goes first: it waits for the disk calls still running.
    SerialWorker disk_;
};

} // namespace tarvex
