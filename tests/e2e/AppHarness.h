#pragma once
// The whole client for a test: the root with its real QML window, signed in
// against the in-process stand-in backend, tunnelling through the stand-in
// engine beside the test binary. Every file goes under a temporary folder.

#include "app/Root.h"
#include "ui/Navigator.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"
#include "fakes/FakeUrlOpener.h"
#include "standins/BackendHarness.h"
#include "ui/AuthGate.h"
#include "ui/Notices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <functional>
#include <memory>

namespace tarvex::test {

// Watches the frames a window swaps. The render thread swaps them, so each
// frame reaches this thread as a queued call, and one may still be queued
// when the watch is gone; it then lands on the shared state below, never on
// a stack frame that has moved on to other work.
class FrameWatch {
public:
    struct Frames {
        QElapsedTimer clock;
        qint64 lastFrameMs = 0;   // on `clock`, of the last frame swapped
        qint64 longestGapMs = 0;  // between two frames, since the last reset
        int count = 0;
    };

    explicit FrameWatch(QQuickWindow* window)
        : frames_(std::make_shared<Frames>())
    {
        frames_->clock.start();
        connection_ = QObject::connect(window, &QQuickWindow::frameSwapped, window, [f = frames_] {
            const qint64 now = f->clock.elapsed();
            f->longestGapMs = std::max(f->longestGapMs, now - f->lastFrameMs);
            f->lastFrameMs = now;
            ++f->count;
        });
    }
    ~FrameWatch() { QObject::disconnect(connection_); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    const Frames& frames() const { return *frames_; }
    qint64 elapsed() const { return frames_->clock.elapsed(); }
    qint64 sinceLastFrame() const { return elapsed() - frames_->lastFrameMs; }
    // Measures gaps afresh from now on.
    void resetGaps()
    {
        frames_->longestGapMs = 0;
        frames_->lastFrameMs = elapsed();
    }

private:
    std::shared_ptr<Frames> frames_;
    QMetaObject::Connection connection_;
};

// ctest runs every test offscreen (QT_QPA_PLATFORM in its environment);
// scripts/test-xvfb asks for a real display through TARVEX_E2E_PLATFORM,
// which has to be in place before QTEST_MAIN makes the application.
inline void chooseE2ePlatform()
{
    const QByteArray wanted = qgetenv("TARVEX_E2E_PLATFORM");
    if (!wanted.isEmpty())
        qputenv("QT_QPA_PLATFORM", wanted);
}
Q_CONSTRUCTOR_FUNCTION(chooseE2ePlatform)

class AppHarness {
public:
    // `beforeStart` sets the stand-in backend up before the client first asks
    // it anything (the account asks for the catalogue as soon as it loads).
    // `tune` changes the root's options before the root is made.
    explicit AppHarness(const std::function<void(BackendHarness&)>& beforeStart = {},
                        const std::function<void(Root::Options&)>& tune = {})
    {
        if (beforeStart)
            beforeStart(backend);
        TarvexFFI::init();
        EngineStandin::reset();
        // A binding loop is a layout fault of the screen that prints it: the
        // test that meets one fails.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop detected")));
        // A click computed for a layout the window no longer has misses
        // what it aimed at: the test that sends one fails where it does.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("occurs outside target window")));
        Root::Options options;
        options.fallbackFronts = {};
        options.account.builtInBaseUrl = backend.backend.apiBaseUrl();
        // No test starts a real browser.
        options.urlOpener = urlOpener;
        if (tune)
            tune(options);
        root = std::make_unique<Root>(Paths::under(dir.path()), options);
        engine = std::make_unique<QQmlApplicationEngine>();
        root->show(*engine);
    }
    ~AppHarness()
    {
        engine.reset();
        root.reset();
        // Notices wait in a process-wide queue; the next case's window starts without them.
        Notices::instance()->clear();
        EngineStandin::reset();
    }
    Q_DISABLE_COPY_MOVE(AppHarness)

    // The window is shown with its first page built (the page is built
    // while the window starts, so it may come a few frames after it), and
    // it has the keyboard: on a display without a window manager nothing
    // activates a new window, and keys would reach no item.
    bool ready()
    {
        if (!backend.ready() || !window() || !onDisplay())
            return false;
        QObject* gate = window()->findChild<QObject*>(QStringLiteral("gatePage"));
        return gate && waitUntil([gate] { return gate->property("item").value<QObject*>() != nullptr; });
    }

    // Exposed and active, as a window the user has just opened.
    bool onDisplay()
    {
        const QByteArray wanted = qgetenv("TARVEX_E2E_PLATFORM");
        if (!wanted.isEmpty() && QGuiApplication::platformName() != QString::fromLatin1(wanted)) {
            qWarning("asked for the %s platform, running on %s", wanted.constData(), qPrintable(QGuiApplication::platformName()));
            return false;
        }
        QQuickWindow* w = window();
        if (!w || !QTest::qWaitForWindowExposed(w))
            return false;
        w->requestActivate();
        return QTest::qWaitForWindowActive(w);
    }

    // Resizes the window as a user drags its edge, and waits until the
    // window and its content have the new size and the layouts are placed:
    // on a display the size arrives a few events after the request, and a
    // click computed before that aims at the old layout.
    bool resize(const QSize& size)
    {
        QQuickWindow* w = window();
        if (!w)
            return false;
        w->resize(size);
        return waitUntil([&] { return w->size() == size && w->contentItem()->size() == QSizeF(size); }, 5000)
            && QQuickTest::qWaitForPolish(w, 5000);
    }

    QQuickWindow* window() const
    {
        return engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }

    // Every visible item of the window, the popup overlay included, parents
    // first. The item tree, not the QObject tree: pages inside a swipe view
    // and popups are not QObject children of the window.
    QList<QQuickItem*> shownItems() const
    {
        QList<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            out.append(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        if (QQuickWindow* w = window())
            walk(w->contentItem());
        return out;
    }

    // A shown item by objectName anywhere in the window, popups included.
    QQuickItem* find(const QString& name) const
    {
        for (QQuickItem* item : shownItems()) {
            if (item->objectName() == name)
                return item;
        }
        return nullptr;
    }

    // Spins the event loop until `done` holds; a plain loop, so loopback
    // transfers are not throttled the way QTRY_* throttles them.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    bool waitForItem(const QString& name, int timeoutMs = 15000)
    {
        return waitUntil([&] { return find(name) != nullptr; }, timeoutMs);
    }

    // A mouse click at the centre of `item`, through the window like a user's.
    void click(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Clicks into a text field and types `text` with the keyboard.
    void type(QQuickItem* field, const QString& text)
    {
        click(field);
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    AuthGate::Page page() const { return root->gate()->page(); }

    // At rest: layouts polished, no screen sliding in, no popup opening or
    // closing; what a click or a measurement then meets stays where it is.
    bool settle() const
    {
        const auto resting = [&] {
            QQuickItem* stack = find(QStringLiteral("screenStack"));
            if (stack && stack->property("busy").toBool())
                return false;
            for (QQuickItem* top : window()->contentItem()->childItems()) {
                if (!top->inherits("QQuickOverlay"))
                    continue;
                for (QQuickItem* popupItem : top->childItems()) {
                    QObject* popup = popupItem->parent();
                    if (popupItem->isVisible() && popup && popup->inherits("QQuickPopup")
                        && !popup->inherits("QQuickToolTip") && !popup->property("opened").toBool())
                        return false;
                }
            }
            return true;
        };
        return waitUntil(resting, 5000) && QQuickTest::qWaitForPolish(window(), 5000);
    }

    // The window has drawn its last frame: nothing animates while nothing
    // changes, so a theme fade, a tab's slide or a banner growing shows as
    // frames, and a window quiet for `quietMs` shows its final state. A
    // screen with a spinner never goes quiet; it is taken as it is after
    // `timeoutMs`.
    bool drawn(int quietMs = 100, int timeoutMs = 2000) const
    {
        QQuickWindow* w = window();
        const FrameWatch watch(w);
        w->update();
        return waitUntil([&] { return watch.sinceLastFrame() >= quietMs; }, timeoutMs);
    }

    // Saves the window as <name>.png in $TARVEX_SCREENSHOT_DIR, when that is
    // set: run the test under xvfb-run with QT_QPA_PLATFORM=xcb to look at a
    // screen as a user sees it (offscreen draws the Material style broken);
    // scripts/test-xvfb does that for every e2e test.
    void screenshot(const QString& name) const
    {
        const QString dirPath = qEnvironmentVariable("TARVEX_SCREENSHOT_DIR");
        if (dirPath.isEmpty() || !window())
            return;
        QDir().mkpath(dirPath);
        settle();
        drawn();
        window()->grabWindow().save(QDir(dirPath).filePath(name + QStringLiteral(".png")));
    }

    QTemporaryDir dir;
    BackendHarness backend;
    // Every address the client hands to the browser.
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::unique_ptr<Root> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

} // namespace tarvex::test
