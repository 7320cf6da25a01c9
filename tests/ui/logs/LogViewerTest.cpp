// The log viewer: the bounded tail, line endings, read errors, copy and clear.

#include "ui/Notices.h"
#include "support/LogTail.h"
#include "ui/screens/logs/LogViewModel.h"

#include <QClipboard>
#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

using namespace tarvex;

namespace {
// Tests reading the end of a log file, and the view-model that shows, copies and clears that text.
// The reader is called directly on files in a temporary folder; the view-model runs on such files,
// on no path at all, or on an in-memory disk whose first read can be held back. Loading goes on in
// the background, so a test waits until loadState() is no longer busy before it looks at the text.
// User messages are caught by a spy on the shared Notices object, which must exist before the
// action whose notice it counts.
QString numbered(int count, const char* ending = "\n")
{
    QString out;
    for (int i = 1; i <= count; ++i)
        out += QStringLiteral("line ") + QString::number(i) + QLatin1String(ending);
    return out;
}
// A log file in memory whose first read takes its text at once and then
// waits until the test lets it answer: a read held up on a busy disk.
struct SlowDisk {
    // Guards content alone. The accessors run off the test's thread, so the counters are atomic
    // instead.
    std::mutex mutex;
    QString content = QStringLiteral("old");
    std::promise<void> release;
    // Built from release, so it must stay declared after it: members are initialised in the order
    // of declaration.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<int> finished{0};

    // Both lambdas copy the shared pointer, so the disk stays alive while a read is still waiting,
    // even if the test function has already returned.
    LogViewModel::FileAccess access(const std::shared_ptr<SlowDisk>& self)
    {
        return {[self](const QString&) {
                    QString text;
                    {
                        // The inner block gives the lock back before the wait below. If it were
                        // still held there, write() on the test's thread would block and never
                        // reach the set_value() that ends the wait.
                        std::lock_guard lock(self->mutex);
                        text = self->content;
                    }
                    // The increment yields the old value, so just the call that finds zero waits.
                    // Clears raise the same counter, which means a read is held up only if it
                    // comes before everything else.
                    if (self->calls++ == 0)
                        self->gate.wait();
                    // Counted before the answer is returned, so the view-model has not yet seen
                    // the result when this number changes. That is why the test still waits a
                    // little after reaching it.
                    ++self->finished;
                    return std::optional<QString>(text);
                },
                [self](const QString&) {
                    ++self->calls;
                    {
                        std::lock_guard lock(self->mutex);
                        self->content.clear();
                    }
                    ++self->finished;
                    return true;
                }};
    }
    void write(const QString& line)
    {
        std::lock_guard lock(mutex);
        content = content.isEmpty() ? line : content + QLatin1Char('\n') + line;
    }
};
} // namespace

class LogViewerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The file object closes as the function returns, so the bytes are on disk before the caller
    // uses the path. Each call replaces the same file.
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("tarvex.log"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void tails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("lines");
        QTest::newRow("200 lines whole") << numbered(200).toUtf8() << "line 1" << "line 200" << 200;
        QTest::newRow("201 lines from the second") << numbered(201).toUtf8() << "line 2" << "line 201" << 200;
        QTest::newRow("CR LF") << numbered(3, "\r\n").toUtf8() << "line 1" << "line 3" << 3;
        QTest::newRow("lone CR") << numbered(3, "\r").toUtf8() << "line 1" << "line 3" << 3;
        QTest::newRow("no final break") << QByteArray("a\nb") << "a" << "b" << 2;
        QTest::newRow("empty") << QByteArray() << "" << "" << 0;
    }
    void tails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(int, lines);
        const std::optional<QString> tail = readLogTail(write(bytes), LogViewModel::kShownLines);
        QVERIFY(tail);
        // Splitting an empty string gives one empty element, not none, so the row with 0 lines
        // needs its own case.
        const QStringList got = tail->isEmpty() ? QStringList() : tail->split('\n');
        QCOMPARE(got.size(), lines);
        if (lines > 0) {
            QCOMPARE(got.first(), first);
            QCOMPARE(got.last(), last);
        }
    }

    // A large file is read only at its end: a line cut by the window is dropped.
    void largeFileIsReadAsABoundedTail()
    {
        const QString path = write(numbered(100000).toUtf8());
        const std::optional<QString> tail = readLogTail(path, LogViewModel::kShownLines, 4096);
        QVERIFY(tail);
        const QStringList got = tail->split('\n');
        QVERIFY(got.size() < 400);
        QCOMPARE(got.last(), QStringLiteral("line 100000"));
        // A line cut by the window would begin somewhere inside "line " or its number and fail
        // this check.
        QVERIFY(got.first().startsWith(QStringLiteral("line ")));
        QVERIFY(!got.first().isEmpty());
    }

    void unreadableTextAndMissingFile()
    {
        // The bytes FF and FE never occur in valid UTF-8. One bad line makes the whole read throw,
        // although the first line is fine.
        QVERIFY_THROWS_EXCEPTION(LogReadError, readLogTail(write(QByteArray("ok\n\xff\xfe bad\n")), 200));
        // A missing file gives no value, whereas the empty file in tails() gives a value that
        // holds an empty text.
        QCOMPARE(readLogTail(dir.filePath("none.log"), 200), std::nullopt);
    }

    void viewModelCopiesAndClears()
    {
        const QString path = write(numbered(201).toUtf8());
        LogViewModel vm(path, 1000);
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.loadState()->phase(), LoadState::Loaded);
        QVERIFY(vm.text().startsWith(QStringLiteral("line 2\n")));
        QVERIFY(vm.text().endsWith(QStringLiteral("line 201")));

        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), vm.text());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Logs copied to clipboard"));
        // The number given to the constructor comes back as the second argument of the notice.
        QCOMPARE(notices[0][1].toInt(), 1000);

        QCoro::waitFor(vm.clearLogs());
        QVERIFY(vm.text().isEmpty());
        // Clearing empties the file but does not delete it. The view-model then shows the same "No
        // log file found" text as for a missing one.
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].toString(), QStringLiteral("Logs cleared"));
        QCOMPARE(vm.loadState()->phase(), LoadState::Empty);
        QCOMPARE(vm.loadState()->text(), QStringLiteral("No log file found at:\n") + path);
    }

    // The newest request decides what shows: the first read (made when the
    // screen opens) is held up, and what the user does meanwhile wins over
    // its late answer.
    void theNewestRequestWins_data()
    {
        QTest::addColumn<QStringList>("steps");  // "clear", "refresh", or "write" (the engine logs a line)
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("clearNotices");
        QTest::newRow("Clear") << QStringList{"clear"} << "" << 1;
        // The held read took "old" before the write, so "old\nnew" can only come from the refresh;
        // a late win of the first read would show "old".
        QTest::newRow("a refresh") << QStringList{"write", "refresh"} << "old\nnew" << 0;
        QTest::newRow("Clear, then a refresh") << QStringList{"clear", "refresh"} << "" << 1;
    }
    void theNewestRequestWins()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(int, clearNotices);
        auto disk = std::make_shared<SlowDisk>();
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        LogViewModel vm(dir.filePath(QStringLiteral("tarvex.log")), 1000, disk->access(disk));
        // The first read must have taken its text before the steps start. Otherwise a clear could
        // arrive first, and no read would be held up.
        QTRY_COMPARE(disk->calls.load(), 1);
        int requests = 1;
        for (const QString& step : steps) {
            if (step == QLatin1String("write")) {
                disk->write(QStringLiteral("new"));
                continue;
            }
            // Starts at 1 for the constructor's own read and grows with each clear or refresh. A
            // write goes straight to the disk and is skipped above, as it never raises the
            // finished counter.
            ++requests;
            if (step == QLatin1String("clear"))
                vm.clear();
            else
                vm.refresh();
        }
        // Whatever could land before the first read answers has landed.
        QTest::qWait(100);
        disk->release.set_value();
        QTRY_COMPARE(disk->finished.load(), requests);
        // The first read's answer has arrived too.
        QTest::qWait(100);
        QTRY_VERIFY(!vm.loadState()->busy());
        QCOMPARE(vm.text(), shown);
        int cleared = 0;
        for (const QList<QVariant>& n : notices)
            cleared += n[0].toString() == QLatin1String("Logs cleared");
        QCOMPARE(cleared, clearNotices);
    }

    void unreadableFileShowsTheError()
    {
        LogViewModel vm(write(QByteArray("\xff\xfe")), 1000);
        QTRY_VERIFY(!vm.loadState()->busy());
        QVERIFY(vm.text().startsWith(QStringLiteral("Error reading logs: ")));
    }

    // Without a local-data folder nothing is read or written.
    void withoutALocalDataFolder()
    {
        LogViewModel vm(std::nullopt, 1000);
        QTRY_VERIFY(!vm.loadState()->busy());
        QVERIFY(vm.text().isEmpty());
        QCOMPARE(vm.loadState()->phase(), LoadState::Empty);
        QCOMPARE(vm.loadState()->text(), QStringLiteral("No log file found at:\n\\tarvex\\tarvex.log"));
        // With no path, clearing posts no notice, so the user is not told that something was
        // cleared.
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QCoro::waitFor(vm.clearLogs());
        QCOMPARE(notices.size(), 0);
    }
};

// The full main is needed here because the copy test uses the clipboard of a GUI application.
QTEST_MAIN(LogViewerTest)
#include "LogViewerTest.moc"
