#pragma once
// Prints "FIRST_FRAME <CLOCK_MONOTONIC ns>" on stdout when the first frame
// of the engine's window has been shown; the start-up benchmark reads it.
// The client calls it only when TARVEX_BENCH_FIRST_FRAME is set.

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>

namespace tarvex {

inline void reportFirstFrame(QQmlApplicationEngine& engine)
{
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        static bool done = false;
        if (done)
            return;
        done = true;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("FIRST_FRAME %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        std::fflush(stdout);
    }, Qt::DirectConnection);
}

} // namespace tarvex
