#include "ui/screens/logs/LogViewModel.h"

#include "core/Async.h"
#include "core/Worker.h"
#include "platform/Clipboard.h"
#include "support/LogTail.h"
#include "support/SupportProvider.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/Messages.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcLogScreen, "tarvex.ui.logs")
std::optional<QString> engineLogFile()
{
    SupportProvider* support = SingletonSlot<SupportProvider>::get();
    return support ? support->engineLog() : std::nullopt;
}

// What a read shows: the lines, nothing where there is no file, or the failure.
QString readSafely(const std::function<std::optional<QString>(const QString&)>& read, const QString& path)
{
    const QString failed = QStringLiteral("Error reading logs: ");
    try {
        return read(path).value_or(QString());
    } catch (const std::exception& e) {
        return failed + QString::fromUtf8(e.what());
    } catch (...) {
        return failed + QStringLiteral("unknown failure");
    }
}
// A wipe that throws failed.
bool wipeSafely(const std::function<bool(const QString&)>& wipe, const QString& path)
{
    try {
        return wipe(path);
    } catch (...) {
        return false;
    }
}

} // namespace

LogViewModel::FileAccess LogViewModel::FileAccess::onDisk()
{
    return {[](const QString& path) { return readLogTail(path, kShownLines, kWindowBytes); },
            [](const QString& path) {
                // Emptied, not removed: the engine keeps writing to it.
                return path.isEmpty() || !QFileInfo::exists(path) || QFile(path).resize(0);
            }};
}

LogViewModel::LogViewModel(QObject* parent) : LogViewModel(engineLogFile(), 1000, FileAccess::onDisk(), parent) {}

LogViewModel::LogViewModel(std::optional<QString> path, int noticeMs, FileAccess files, QObject* parent)
    : QObject(parent), path_(std::move(path)), noticeMs_(noticeMs), files_(std::move(files))
{
    // Where the local-data folder is unknown there is no file to name; the
    // path reads as it would on Windows with the variable unset.
    state_.setEmptyText(QStringLiteral("No log file found at:\n") + path_.value_or(QStringLiteral("\\tarvex\\tarvex.log")));
    refresh();
}

void LogViewModel::land(const Shown& shown)
{
    if (shown)
        text_ = *shown;
    Q_EMIT changed();
    state_.finish(text_.isEmpty() ? 0 : 1);
}

void LogViewModel::refresh() { detach(load(), lcLogScreen, "log load"); }

QCoro::Task<void> LogViewModel::load()
{
    state_.start();
    std::optional<QFuture<QString>> read;
    if (path_) {
        const QString path = *path_;
        read = disk_.run([path, readTail = files_.read] { return readSafely(readTail, path); });
    }
    QCoro::Task<Shown> reading = [](std::optional<QFuture<QString>> pending) -> QCoro::Task<Shown> {
        if (!pending)
            co_return QString();
        co_return co_await *pending;
    }(std::move(read));
    const std::optional<Shown> shown = co_await requests_.run(std::move(reading));
    // None: a newer request came, or the screen is gone.
    if (shown)
        land(*shown);
}

void LogViewModel::copy()
{
    if (text_.isEmpty())
        return;
    Clipboard::instance()->copy(text_);
    Notices::post(&AppLocalizations::logsCopySuccess, this, noticeMs_);
}

void LogViewModel::clear() { detach(clearLogs(), lcLogScreen, "log clear"); }

QCoro::Task<void> LogViewModel::clearLogs()
{
    if (!path_)
        co_return;
    QPointer<LogViewModel> self(this);
    const QString path = *path_;
    QFuture<bool> wipe = disk_.run([path, wipeFile = files_.wipe] { return wipeSafely(wipeFile, path); });
    QCoro::Task<Shown> wiping = [](QFuture<bool> pending) -> QCoro::Task<Shown> {
        const bool ok = co_await pending;
        co_return ok ? Shown(QString()) : Shown();
    }(wipe);
    // A read asked for before this clear lands nowhere.
    const std::optional<Shown> shown = co_await requests_.run(std::move(wiping));
    if (!self)
        co_return;
    if (shown)
        self->land(*shown);
    // The file is empty even when a newer request decides what shows.
    if (wipe.isFinished() && wipe.result())
        Notices::post(&AppLocalizations::logsClearSuccess, self, self->noticeMs_);
}

} // namespace tarvex

#include "moc_LogViewModel.cpp"
