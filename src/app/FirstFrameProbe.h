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

// Calls `shown` once, on the render thread as it shows the frame, for the
// first frame whose scene held visible items of every name in `objectNames`,
// none of them under a loader that is still making its item. The items are
// looked for as the render thread takes each frame's scene, while the GUI
// thread waits (looked at in the GUI thread's own turn, they could be found
// while the frame before, made without them, is still being shown).
inline void watchFirstFrameWith(QQuickWindow* window, const QStringList& objectNames, std::function<void()> shown)
{
    auto armed = std::make_shared<std::atomic<int>>(0); // 0 looking, 1 in this frame, 2 told
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [window, objectNames, armed] {
        if (armed->load() != 0)
            return;
        QStringList missing = objectNames;
        std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            // A page a loader makes a slice per frame is in the scene before
            // it draws: nothing under the loader counts until it is ready.
            if (item->inherits("QQuickLoader") && item->property("status").toInt() != 1)
                return;
            missing.removeAll(item->objectName());
            for (QQuickItem* child : item->childItems()) {
                if (missing.isEmpty())
                    return;
                look(child);
            }
        };
        look(window->contentItem());
        if (missing.isEmpty())
            armed->store(1);
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [armed, shown = std::move(shown)] {
        int found = 1;
        if (armed->compare_exchange_strong(found, 2))
            shown();
    }, Qt::DirectConnection);
}

// Prints "<tag> <CLOCK_MONOTONIC ns>" for that frame of the engine's window.
inline void reportFirstFrameWith(QQmlApplicationEngine& engine, const QStringList& objectNames, const char* tag)
{
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return;
    watchFirstFrameWith(window, objectNames, [tag] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("%s %lld\n", tag, static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        std::fflush(stdout);
    });
}

} // namespace tarvex
