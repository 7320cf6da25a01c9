// Start-up before the root: an engine whose network repair never answers
// does not keep the window from appearing.

#include "app/Startup.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"
#include "fakes/TaskRunner.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using namespace tarvex;
using namespace tarvex::test;

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        TarvexFFI::init();
        EngineStandin::reset();
    }
    void cleanup()
    {
        // Qt Test runs cleanup after each test function, also after a failed check, so a scripted
        // delay or hang does not carry over into the next test.
        EngineStandin::release();
        EngineStandin::reset();
    }

    void repairIsAwaited()
    {
        // The answer comes after 100 ms, well inside the 2000 ms that prepareProcess may wait.
        EngineStandin::script("TarvexRecoverNetworking", {{"delay_ms", 100}});
        const auto prepared = run(prepareProcess(2000ms));
        QVERIFY2(prepared.ok(), qPrintable(prepared.describe()));
        QCOMPARE(EngineStandin::state()["recoveries"].get<int>(), 1);
    }

    void repairThatNeverAnswersIsLeftBehind()
    {
        EngineStandin::script("TarvexRecoverNetworking", {{"hang", true}});
        QElapsedTimer t;
        t.start();
        const auto prepared = run(prepareProcess(300ms), 5000);
        QVERIFY2(prepared.ok(), qPrintable(prepared.describe()));
        // The lower bound shows that the 300 ms limit was waited out. The upper bound leaves room
        // for a slow machine, yet rules out waiting for the hung call.
        QVERIFY2(t.elapsed() >= 300 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(EngineStandin::calls("TarvexRecoverNetworking").size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "StartupTest.moc"
