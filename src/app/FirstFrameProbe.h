#pragma once
// Prints "FIRST_FRAME <CLOCK_MONOTONIC ns>" on stdout when the first frame
// of the engine's window has been shown, and "<tag> <ns>" when the first
// frame that holds a shown item of a given name has; the start-up benchmark
// reads them. The client calls them only when TARVEX_BENCH_FIRST_FRAME is set.

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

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

// The frame shown after the GUI thread first finds visible items of every
// name in `objectNames` (looked for before each frame until found; nothing is
// drawn for the looking).
inline void reportFirstFrameWith(QQmlApplicationEngine& engine, const QStringList& objectNames, const char* tag)
{
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return;
    auto armed = std::make_shared<std::atomic<int>>(0); // 0 looking, 1 found, 2 printed
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, objectNames, armed] {
        if (armed->load() != 0)
            return;
        QStringList missing = objectNames;
        std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            missing.removeAll(item->objectName());
            for (QQuickItem* child : item->childItems()) {
                if (missing.isEmpty())
                    return;
                look(child);
            }
        };
        look(window->contentItem());
        // A page that appears changes the scene, so a frame follows.
        if (missing.isEmpty())
            armed->store(1);
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [armed, tag] {
        int found = 1;
        if (!armed->compare_exchange_strong(found, 2))
            return;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("%s %lld\n", tag, static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        std::fflush(stdout);
    }, Qt::DirectConnection);
}

} // namespace tarvex
