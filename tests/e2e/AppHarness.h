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
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace tarvex::test {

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
    // while the window starts, so it may come a few frames after it).
    bool ready()
    {
        if (!backend.ready() || !window() || !QTest::qWaitForWindowExposed(window()))
            return false;
        QObject* gate = window()->findChild<QObject*>(QStringLiteral("gatePage"));
        return gate && waitUntil([gate] { return gate->property("item").value<QObject*>() != nullptr; });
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

    // Saves the window as <name>.png in $TARVEX_SCREENSHOT_DIR, when that is
    // set: run the test under xvfb-run with QT_QPA_PLATFORM=xcb to look at a
    // screen as a user sees it (offscreen draws the Material style broken).
    void screenshot(const QString& name) const
    {
        const QString dirPath = qEnvironmentVariable("TARVEX_SCREENSHOT_DIR");
        if (dirPath.isEmpty() || !window())
            return;
        QDir().mkpath(dirPath);
        QTest::qWait(300); // let a 200 ms theme change or page push settle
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
