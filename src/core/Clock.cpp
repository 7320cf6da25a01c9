/*
 * Answers wall time from the system's date, and monotonic time from one timer shared by the whole
 * process.
 */
#include "core/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace tarvex {

qint64 SystemClock::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

namespace {
const QElapsedTimer& origin()
{
    // Started once, by the first call, even when threads race for it; readings count from then.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

qint64 SystemClock::monotonicMs() const { return origin().elapsed(); }

qint64 SystemClock::monotonicUs() const { return origin().nsecsElapsed() / 1000; }

Clock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace tarvex
