#include "ui/screens/logs/LogViewModel.h"

#include "core/Async.h"
#include "core/Worker.h"
#include "support/SupportProvider.h"
#include "ui/Notices.h"
#include "ui/QmlTypes.h"
#include "ui/screens/logs/LogTail.h"
#include "ui/screens/routes/RoutesSupport.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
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
} // namespace

LogViewModel::LogViewModel(QObject* parent) : LogViewModel(engineLogFile(), 1000, parent) {}

LogViewModel::LogViewModel(std::optional<QString> path, int noticeMs, QObject* parent)
    : QObject(parent), path_(std::move(path)), noticeMs_(noticeMs)
{
    refresh();
}

QString LogViewModel::emptyText() const
{
    // Where the local-data folder is unknown there is no file to name; the
    // path reads as it would on Windows with the variable unset.
    return logs::noLogText(path_.value_or(QStringLiteral("\\tarvex\\tarvex.log")));
}

void LogViewModel::refresh() { detach(load(), lcLogScreen, "log load"); }

QCoro::Task<void> LogViewModel::load()
{
    QPointer<LogViewModel> self(this);
    loading_ = true;
    Q_EMIT changed();
    std::optional<logs::LogTail> tail;
    if (path_) {
        const QString path = *path_;
        QFuture<logs::LogTail> read = runOnWorker([path] { return logs::readLogTail(path); });
        tail = co_await read;
    }
    if (!self)
        co_return;
    if (!tail || !tail->exists)
        text_.clear();
    else if (tail->error)
        text_ = QStringLiteral("Error reading logs: ") + *tail->error;
    else
        text_ = tail->text;
    loading_ = false;
    Q_EMIT changed();
}

void LogViewModel::copy()
{
    if (text_.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text_);
    Notices::instance()->show(routes::messages().logsCopySuccess(), noticeMs_);
}

void LogViewModel::clear() { detach(clearLogs(), lcLogScreen, "log clear"); }

QCoro::Task<void> LogViewModel::clearLogs()
{
    QPointer<LogViewModel> self(this);
    if (!path_)
        co_return;
    const QString path = *path_;
    QFuture<bool> wipe = runOnWorker([path] { return logs::clearLog(path); });
    const bool ok = co_await wipe;
    if (!self || !ok)
        co_return;
    text_.clear();
    Q_EMIT changed();
    Notices::instance()->show(routes::messages().logsClearSuccess(), noticeMs_);
}

} // namespace tarvex
