// The start-up benchmark's frame probe: a page that a loader makes a slice
// per frame is in the scene, visible and still empty, for some frames; the
// frame the probe reports is one whose page was whole.

#include "app/FirstFrameProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>

class FirstFrameProbeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageMadeInSlicesCountsOnceWhole()
    {
        // Thousands of items: more than one frame's slice of incubation.
        QQmlApplicationEngine engine;
        engine.loadData(R"(
import QtQuick
Window {
    width: 200; height: 200; visible: true
    Loader {
        objectName: "loader"
        asynchronous: true
        anchors.fill: parent
        sourceComponent: Item {
            objectName: "page"
            Repeater { model: 6000; Rectangle { width: 2; height: 2; x: index % 100 * 2; y: index / 100 * 2 } }
            Item { objectName: "page-end" }
        }
    }
}
)");
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QVERIFY(window);
        auto* loader = window->findChild<QQuickItem*>(QStringLiteral("loader"));
        QVERIFY(loader);

        // What each frame held, noted while the GUI thread waits for the sync.
        std::atomic<bool> framedWhileMaking{false};
        std::atomic<int> statusAtSync{-1};
        connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
            const int status = loader->property("status").toInt();
            statusAtSync = status;
            auto* page = loader->property("item").value<QQuickItem*>();
            const bool pageInScene = !loader->childItems().isEmpty();
            if (status != 1 && pageInScene && !page)
                framedWhileMaking = true;
        }, Qt::DirectConnection);

        std::atomic<int> reports{0};
        std::atomic<int> statusWhenReported{-1};
        tarvex::watchFirstFrameWith(window, {QStringLiteral("page")}, [&] {
            statusWhenReported = statusAtSync.load();
            ++reports;
        });
        QTRY_VERIFY_WITH_TIMEOUT(reports.load() > 0, 10000);
        // Shown more frames: told once.
        window->update();
        QTest::qWait(200);
        QCOMPARE(reports.load(), 1);
        QCOMPARE(statusWhenReported.load(), 1); // Loader.Ready
        // The case the probe is for did happen: frames of the page half made.
        QVERIFY(framedWhileMaking.load());
    }
};

QTEST_MAIN(FirstFrameProbeTest)
#include "FirstFrameProbeTest.moc"
