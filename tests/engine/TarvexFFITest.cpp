#include "LogCapture.h"

#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <thread>

using namespace tarvex;
using tarvex::test::EngineStandin;

namespace {

// Only the program's own folder, no system search.
TarvexFFI::Location programFolderOnly()
{
    return {QCoreApplication::applicationDirPath(), TarvexFFI::platformFileName(), QString()};
}

} // namespace

class TarvexFFITest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        TarvexFFI::setLocation(programFolderOnly());
        EngineStandin::reset();
    }
    // A failed check here fails the test that just ran. The location is restored first, so the
    // counters read belong to the engine in the program folder, even after a test that loaded
    // another library.
    void cleanup()
    {
        TarvexFFI::setLocation(programFolderOnly());
        const Json state = EngineStandin::state();
        // Every reply handed out was freed exactly once.
        QCOMPARE(state["replies_outstanding"].get<int>(), 0);
        QCOMPARE(state["bad_frees"].get<int>(), 0);
        QCOMPARE(state["null_frees"].get<int>(), 0);
    }

    void defaultLooksInTheProgramFolderFirst()
    {
        const TarvexFFI::Location def = TarvexFFI::defaultLocation();
        QCOMPARE(def.folder, QCoreApplication::applicationDirPath());
        QCOMPARE(def.name, "tarvex");
        TarvexFFI::setLocation(def);
        // Opened before the load, because the line with the path is written while loading.
        LogCapture log;
        TarvexFFI::init();
        const QString path = TarvexFFI::libraryPath();
        // The copy beside this program, not one found elsewhere.
        QCOMPARE(QFileInfo(path).absolutePath(), QCoreApplication::applicationDirPath());
        QVERIFY(log.lines().contains("[tarvex-ffi] dylib loaded: " + path));
        QVERIFY(TarvexFFI::isStandin());
    }

    void missingLibraryFailsEachCallUntilItAppears()
    {
        QTemporaryDir empty;
        TarvexFFI::setLocation({empty.path(), TarvexFFI::platformFileName(), QString()});
        {
            LogCapture log;
            TarvexFFI::init(); // must not throw
            // One failed load gives one line, not one for each place tried.
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().startsWith("[tarvex-ffi] dylib load FAILED: "), qPrintable(log.lines().first()));
        }
        // A mix of exports with text, flag, several or no arguments: each must report the missing
        // library by itself, although init() has already failed.
        const std::vector<std::function<void()>> calls = {
            [] { TarvexFFI::getStats(); },
            [] { TarvexFFI::startTunnel("{}"); },
            [] { TarvexFFI::setKillSwitch(true); },
            [] { TarvexFFI::testConnectionFull("a:1", "b", "c", "obfs", "k"); },
            [] { TarvexFFI::isAutostartInstalled(); },
        };
        for (const auto& call : calls)
            QVERIFY_THROWS_EXCEPTION(TarvexFFIError, call());
        // Unlike the calls above, this query answers false without a library instead of throwing.
        QVERIFY(!TarvexFFI::isStandin());

        // The next use tries again: once the file is there, the call goes through.
        QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(TarvexFFI::platformFileName()),
                            QDir(empty.path()).filePath(TarvexFFI::platformFileName())));
        // Neither setLocation() nor init() has been called since the failure, so the failed load
        // can't have been remembered as final.
        QCOMPARE(TarvexFFI::getStats(), "{}");
        EngineStandin::reset(); // the copy is an engine of its own; leave it clean

        // And back to the program's folder.
        TarvexFFI::setLocation(programFolderOnly());
        // The copy is still on disk and was in use a moment ago, so this shows that changing the
        // location replaces a handle that already works.
        QCOMPARE(QFileInfo(TarvexFFI::libraryPath()).absolutePath(), QCoreApplication::applicationDirPath());
        QCOMPARE(TarvexFFI::getConnectionState(), "disconnected");
    }

    void missingExportFailsThatCall()
    {
        // A library that opens but is not the engine.
#ifdef Q_OS_WIN
        TarvexFFI::setLocation({QString(), QString(), "kernel32"});
#else
        // Qt's core library is certain to exist, since this program runs on it, and it has none of
        // the engine's exports.
        const QString qtLibs = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
        TarvexFFI::setLocation({qtLibs, "libQt6Core.so.6", QString()});
#endif
        // Written out instead of using the throwing macro, because the message has to be examined
        // too.
        try {
            TarvexFFI::getStats();
            QFAIL("no failure");
        } catch (const TarvexFFIError& e) {
            // The call was TarvexGetStats, yet the failure names the function that frees replies:
            // it has to be found before a reply is accepted, or that reply could not be released.
            QVERIFY2(QString(e.what()).contains("TarvexFreeString"), e.what());
        }
        QVERIFY(!TarvexBridge::getStats());
        QVERIFY(!TarvexFFI::isStandin());
    }

    void textsCrossAsUtf8()
    {
        const QString reply = QString::fromUtf8("Переподключение · 重新连接 · 🚀");
        // toStdString() encodes as UTF-8, so the engine returns those bytes and the layer has to
        // decode them. The rocket needs four bytes and two UTF-16 units, which a conversion by
        // single characters would break.
        EngineStandin::script("TarvexGetConnectionState", {{"reply", reply.toStdString()}});
        QCOMPARE(TarvexFFI::getConnectionState(), reply);

        const QString sni = QString::fromUtf8("пример.рф");
        // Now the other direction: the texts are read back from the engine's record of its
        // arguments.
        TarvexFFI::testConnection("127.0.0.1:1", sni, QString::fromUtf8("ñ"));
        const Json args = EngineStandin::calls("TarvexTestConnection").at(0)["args"];
        QCOMPARE(QString::fromStdString(args[1].get<std::string>()), sni);
        QCOMPARE(QString::fromStdString(args[2].get<std::string>()), QString::fromUtf8("ñ"));
    }

    void nullReplyIsAFailureAndIsNotFreed()
    {
        // Makes the export return a null pointer, which differs from a reply with empty text.
        EngineStandin::script("TarvexGetListenAddr", {{"reply", {{"null", true}}}});
        QVERIFY_THROWS_EXCEPTION(TarvexFFIError, TarvexFFI::getListenAddr());
        // The facade turns it into its own failure value, never into success.
        QCOMPARE(TarvexBridge::getListenAddr(), QString());
        // For this export an empty text means success, so a null read as empty would report a
        // change that never took place.
        EngineStandin::script("TarvexSetPolicyCategoryEnabled", {{"reply", {{"null", true}}}});
        QVERIFY_THROWS_EXCEPTION(TarvexFFIError, TarvexBridge::setPolicyCategoryEnabled("ads", true));
        // cleanup() checks that nothing was handed to TarvexFreeString for them.
    }

    // Covers values that change form at the boundary: booleans travel as the integers 1 and 0, and
    // installAutostart() passes an argument that its caller never sees.
    void flagsAndFixedArguments()
    {
        TarvexFFI::setKillSwitch(true);
        TarvexFFI::setKillSwitch(false);
        TarvexFFI::setUserPolicyOverlay(true, "[]");
        TarvexFFI::installAutostart();
        const Json kill = EngineStandin::calls("TarvexSetKillSwitch");
        QCOMPARE(kill.at(0)["args"].at(0).get<int>(), 1);
        QCOMPARE(kill.at(1)["args"].at(0).get<int>(), 0);
        QCOMPARE(EngineStandin::calls("TarvexSetUserPolicyOverlay").at(0)["args"].at(0).get<int>(), 1);
        QCOMPARE(EngineStandin::calls("TarvexInstallAutostart").at(0)["args"].at(0).get<std::string>(), "");

        // Anything but zero counts as true, so 7 and -1 both mean installed; a comparison with 1
        // would get both wrong.
        EngineStandin::script("TarvexIsAutostartInstalled", {{"queue", {7, 0, -1}}});
        QCOMPARE(TarvexFFI::isAutostartInstalled(), true);
        QCOMPARE(TarvexFFI::isAutostartInstalled(), false);
        QCOMPARE(TarvexFFI::isAutostartInstalled(), true);
    }

    void eachThreadOpensItsOwnHandle()
    {
        // A new location is picked up by a thread that had a handle open.
        QCOMPARE(TarvexFFI::getStats(), "{}");
        QString fromThread;
        // Joined before the result is read, so the captured string needs no lock.
        std::thread([&] { fromThread = TarvexFFI::getConnectionState(); }).join();
        QCOMPARE(fromThread, "disconnected");
        const Json calls = EngineStandin::calls();
        // Both calls appear in one record: opening the same library file twice in a process gives
        // two handles to one loaded engine with shared state.
        QCOMPARE(calls.size(), 2u);
        QVERIFY(calls[0]["thread"] != calls[1]["thread"]);
    }
};

// The tests need the application object for its folder path, but no windows.
QTEST_GUILESS_MAIN(TarvexFFITest)
#include "TarvexFFITest.moc"
