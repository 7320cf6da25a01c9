/*
 * Drives a GuiAppLifecycle with Qt application states and compares the states it signals with a
 * list per row. Each row starts from Resumed, moves to one target and then returns, so both
 * directions are checked on the same object.
 */
#include "platform/AppLifecycle.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using State = AppLifecycle::State;

Q_DECLARE_METATYPE(QList<tarvex::AppLifecycle::State>)

class AppLifecycleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostStatesPassThroughTheStatesBetween_data()
    {
        QTest::addColumn<Qt::ApplicationState>("to");
        QTest::addColumn<QList<State>>("seen");
        QTest::newRow("focus lost") << Qt::ApplicationInactive << QList<State>{State::Inactive};
        QTest::newRow("hidden") << Qt::ApplicationHidden << QList<State>{State::Inactive, State::Hidden};
        QTest::newRow("suspended") << Qt::ApplicationSuspended
                                   << QList<State>{State::Inactive, State::Hidden, State::Paused};
        QTest::newRow("still active") << Qt::ApplicationActive << QList<State>{};
    }
    void hostStatesPassThroughTheStatesBetween()
    {
        QFETCH(Qt::ApplicationState, to);
        QFETCH(QList<State>, seen);
        GuiAppLifecycle lifecycle;
        lifecycle.onApplicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(lifecycle.state(), State::Resumed);
        QList<State> got;
        // Connected after the first change, so the step to Resumed is not recorded.
        connect(&lifecycle, &AppLifecycle::stateChanged, this, [&](State s) { got << s; });
        lifecycle.onApplicationStateChanged(to);
        QCOMPARE(got, seen);
        // And back the same way.
        got.clear();
        lifecycle.onApplicationStateChanged(Qt::ApplicationActive);
        // The way back leaves out the state it starts from and ends in Resumed: {Inactive, Hidden,
        // Paused} reverses to {Paused, Hidden, Inactive} and becomes {Hidden, Inactive, Resumed}.
        // An empty list stays empty.
        std::reverse(seen.begin(), seen.end());
        if (!seen.isEmpty()) {
            seen.removeFirst();
            seen.push_back(State::Resumed);
        }
        QCOMPARE(got, seen);
    }
};

QTEST_MAIN(AppLifecycleTest)
#include "AppLifecycleTest.moc"
