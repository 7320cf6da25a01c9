// The engine is loaded from the program's own folder (or the system's), never
// from a planted tarvex.dll in the working folder or on PATH: the probe, a
// separate program that starts as tarvex.exe does, is run from a folder of
// its own with decoys in both places.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class LibrarySearchTest : public QObject {
    Q_OBJECT

    QString built(const QString& name) const { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

private Q_SLOTS:
    void onlyTheProgramsOwnEngineIsLoaded_data()
    {
        QTest::addColumn<bool>("besideTheProgram");
        QTest::newRow("engine beside the program") << true;
        QTest::newRow("no engine beside the program") << false;
    }
    void onlyTheProgramsOwnEngineIsLoaded()
    {
        QFETCH(bool, besideTheProgram);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("program"));
        const QString onPath = dir.filePath(QStringLiteral("on-path"));
        const QString working = dir.filePath(QStringLiteral("working"));
        for (const QString& folder : {program, onPath, working})
            QVERIFY(QDir().mkpath(folder));
        // The decoys are real engines, so a search that reaches them loads them.
        const QString engine = built(QStringLiteral("tarvex.dll"));
        QVERIFY2(QFile::exists(engine), qPrintable(engine));
        QVERIFY(QFile::copy(engine, onPath + QStringLiteral("/tarvex.dll")));
        QVERIFY(QFile::copy(engine, working + QStringLiteral("/tarvex.dll")));
        QVERIFY(QFile::copy(built(QStringLiteral("library_search_probe.exe")),
                            program + QStringLiteral("/library_search_probe.exe")));
        if (besideTheProgram)
            QVERIFY(QFile::copy(engine, program + QStringLiteral("/tarvex.dll")));

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), QDir::toNativeSeparators(onPath) + QLatin1Char(';') + env.value(QStringLiteral("PATH")));
        probe.setProcessEnvironment(env);
        probe.setWorkingDirectory(working);
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(program + QStringLiteral("/library_search_probe.exe"), {});
        QVERIFY2(probe.waitForFinished(60'000), "the probe did not end");
        QCOMPARE(probe.exitCode(), 0);
        const QString said = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        if (besideTheProgram) {
            QVERIFY2(said.startsWith(QStringLiteral("loaded: ")), qPrintable(said));
            const QString loaded = QDir::fromNativeSeparators(said.mid(8));
            QCOMPARE(QFileInfo(loaded).canonicalFilePath(), QFileInfo(program + QStringLiteral("/tarvex.dll")).canonicalFilePath());
        } else {
            QCOMPARE(said, QStringLiteral("none"));
            QVERIFY2(QString::fromUtf8(probe.readAllStandardError()).contains(QStringLiteral("[tarvex-ffi] dylib load FAILED: ")),
                     "the failed load is not logged");
        }
    }
};

QTEST_GUILESS_MAIN(LibrarySearchTest)
#include "LibrarySearchTest.moc"
