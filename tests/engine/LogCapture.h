/*
 * Installs itself as Qt's message handler on construction and restores the previous one on
 * destruction; the static handler finds the live object through one shared pointer, so two
 * captures must not overlap.
 */
#pragma once
// Collects every log message while it lives (and still prints them).

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); current_ = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    bool contains(const QString& part) const
    {
        for (const QString& l : lines())
            if (l.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        if (LogCapture* self = current_) {
            {
                // The lock covers the append and ends before the previous handler runs, so that
                // handler can call lines() without deadlocking on mutex_.
                QMutexLocker lock(&self->mutex_);
                self->lines_ << msg;
            }
            if (self->previous_)
                self->previous_(type, ctx, msg);
        }
    }
    static inline LogCapture* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList lines_;
};
