#include "core/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace tarvex {

qint64 SystemClock::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

Clock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace tarvex
