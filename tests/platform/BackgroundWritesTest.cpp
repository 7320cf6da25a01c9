// The preference store and the secret store change their values at once and
// leave the file to a writer thread: a slow or failing disk never holds up a
// setter, bursts are written together, and the last state reaches the file.

#include "platform/BackgroundFileWriter.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace tarvex;

namespace {

// A file system the test holds up or fails at will; it counts the writes
// and otherwise writes the file for real.
struct FakeDisk {
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool inside = false;
    int writes = 0;
    int failuresLeft = 0;

    BackgroundFileWriter::Options options()
    {
        BackgroundFileWriter::Options o;
        o.writeFile = [this](const QString& path, const QByteArray& bytes) -> QString {
            std::unique_lock lock(m);
            ++writes;
            inside = true;
            cv.notify_all();
            cv.wait(lock, [this] { return !held; });
            inside = false;
            if (failuresLeft > 0) {
                --failuresLeft;
                return QStringLiteral("disk full");
            }
            lock.unlock();
            return BackgroundFileWriter::writeAtomically(path, bytes);
        };
        return o;
    }
    void hold()
    {
        std::lock_guard lock(m);
        held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m);
            held = false;
        }
        cv.notify_all();
    }
    // Until a write has started (and, when held, is waiting).
    bool waitInside()
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [this] { return inside; });
    }
    int count()
    {
        std::lock_guard lock(m);
        return writes;
    }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class BackgroundWritesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aBurstIsWrittenTogether()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        FakeDisk disk;
        PreferenceStore prefs(path, disk.options());
        disk.hold();
        prefs.setInt("n", 0);
        QVERIFY(disk.waitInside());
        // While the first write is held up, a burst of changes arrives.
        for (int n = 1; n <= 500; ++n) {
            prefs.setInt("n", n);
            prefs.setString("text", QString::number(n));
        }
        prefs.remove("never-there");
        QCOMPARE(prefs.getInt("n"), std::optional<qint64>(500));
        disk.release();
        QVERIFY(prefs.flush());
        QCOMPARE(disk.count(), 2);
        QCOMPARE(readAll(path), QByteArray(R"({"n":500,"text":"500"})"));
        // Nothing owed: no more writes.
        QVERIFY(prefs.flush());
        QCOMPARE(disk.count(), 2);
    }

    // Lists of texts are kept as given and written by the writer, in the
    // place of their key; the same list again writes nothing, also when it
    // was read from the file, and another type replaces a list.
    void listsOfTextsKeepTheirPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        {
            PreferenceStore prefs(path);
            prefs.setString("a", "x");
            prefs.setStringList("keys", {"k1", "k2"});
            prefs.setInt("z", 1);
            QVERIFY(prefs.flush());
            QCOMPARE(readAll(path), QByteArray(R"({"a":"x","keys":["k1","k2"],"z":1})"));
        }
        FakeDisk disk;
        PreferenceStore prefs(path, disk.options());
        QCOMPARE(prefs.getStringList("keys"), std::optional<QStringList>({"k1", "k2"}));
        QVERIFY(!prefs.getString("keys"));
        QVERIFY(prefs.contains("keys"));
        QVERIFY(prefs.setStringList("keys", {"k1", "k2"}));
        QVERIFY(prefs.flush());
        QCOMPARE(disk.count(), 0);
        prefs.setStringList("keys", {"k3"});
        QVERIFY(prefs.flush());
        QCOMPARE(readAll(path), QByteArray(R"({"a":"x","keys":["k3"],"z":1})"));
        prefs.setInt("keys", 5);
        QVERIFY(!prefs.getStringList("keys"));
        QCOMPARE(prefs.getInt("keys"), std::optional<qint64>(5));
        QVERIFY(prefs.flush());
        QCOMPARE(readAll(path), QByteArray(R"({"a":"x","keys":5,"z":1})"));
        prefs.remove("keys");
        QVERIFY(!prefs.contains("keys"));
        QVERIFY(prefs.flush());
        QCOMPARE(readAll(path), QByteArray(R"({"a":"x","z":1})"));
        QCOMPARE(disk.count(), 3);
    }

    void aHeldUpDiskNeverDelaysASetter()
    {
        QTemporaryDir dir;
        FakeDisk disk;
        PreferenceStore prefs(dir.filePath("preferences.json"), disk.options());
        disk.hold();
        prefs.setBool("kill_switch", true);
        QVERIFY(disk.waitInside());
        // The writer is stuck for as long as the test likes; setters return at once.
        QElapsedTimer timer;
        timer.start();
        for (int n = 0; n < 100; ++n) {
            QVERIFY(prefs.setBool("kill_switch", n % 2 == 0));
            QVERIFY(prefs.remove("dns_upstream"));
        }
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QCOMPARE(prefs.getBool("kill_switch"), std::optional<bool>(false));
        disk.release();
    }

    void theLastStateIsWrittenBeforeTheStoreGoes()
    {
        QTemporaryDir dir;
        const QString prefsPath = dir.filePath("support/preferences.json");
        const QString secretsPath = dir.filePath("support/secrets.bin");
        {
            PreferenceStore prefs(prefsPath);
            FileSecretStore secrets(secretsPath, makePlatformCipher(dir.filePath("config")),
                                    FileSecretStore::Writes::Background);
            prefs.setString("locale", "fa");
            QVERIFY(secrets.write("tarvex.account.access_token", "tok-1"));
            QVERIFY(secrets.write("lock_pin_hash", "abc"));
            QVERIFY(secrets.remove("lock_pin_hash"));
        }
        QCOMPARE(PreferenceStore(prefsPath).getString("locale"), std::optional<QString>("fa"));
        FileSecretStore again(secretsPath, makePlatformCipher(dir.filePath("config")));
        QCOMPARE(again.read("tarvex.account.access_token"), std::optional<QString>("tok-1"));
        QVERIFY(!again.read("lock_pin_hash"));
        QVERIFY(!readAll(secretsPath).contains("tok-1"));
    }

    void anUncachedSecretStoreKeepsNothingBetweenCalls()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("servers.bin");
        const QString config = dir.filePath("config");
        FileSecretStore uncached(path, makePlatformCipher(config), FileSecretStore::Writes::Uncached);
        QVERIFY(uncached.write("saved_configs", "[1]"));
        QVERIFY(uncached.write("other", "x"));
        // Another writer changes the file: the next read sees it.
        QVERIFY(FileSecretStore(path, makePlatformCipher(config)).write("saved_configs", "[2]"));
        QCOMPARE(uncached.read("saved_configs"), std::optional<QString>("[2]"));
        QVERIFY(uncached.remove("saved_configs"));
        QVERIFY(!uncached.read("saved_configs"));
        QCOMPARE(uncached.read("other"), std::optional<QString>("x"));
    }

    void aFailedWriteIsLoggedAndTheNextChangeTriesAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        FakeDisk disk;
        disk.failuresLeft = 1;
        PreferenceStore prefs(path, disk.options());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^preferences: disk full$"));
        QVERIFY(prefs.setString("theme_mode", "dark"));
        QVERIFY(!prefs.flush());
        QVERIFY(!QFile::exists(path));
        // The value holds for this run, and a setter now says the file is behind.
        QCOMPARE(prefs.getString("theme_mode"), std::optional<QString>("dark"));
        QVERIFY(!prefs.setBool("kill_switch", true));
        QVERIFY(prefs.flush());
        QCOMPARE(disk.count(), 2);
        QCOMPARE(readAll(path), QByteArray(R"({"theme_mode":"dark","kill_switch":true})"));
        QVERIFY(prefs.setBool("kill_switch", false));
    }

    void aStoreThatFailedLastWritesAgainWhenItGoes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        FakeDisk disk;
        disk.failuresLeft = 1;
        {
            PreferenceStore prefs(path, disk.options());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("disk full"));
            prefs.setString("locale", "kk");
            QVERIFY(!prefs.flush());
        }
        QCOMPARE(disk.count(), 2);
        QCOMPARE(PreferenceStore(path).getString("locale"), std::optional<QString>("kk"));
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        // Each attempt is logged: the change, the next change, and the last
        // try when the store goes.
        // A file stands where the folder would be.
        QTemporaryDir dir;
        QFile inTheWay(dir.filePath("file"));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        const QString path = dir.filePath("file/tarvex/preferences.json");
        const QRegularExpression line("^preferences: cannot open for writing " + QRegularExpression::escape(path) + "$");
        for (int n = 0; n < 3; ++n)
            QTest::ignoreMessage(QtWarningMsg, line);
        PreferenceStore prefs(path);
        QVERIFY(prefs.setInt("active_config_index", 2));
        QVERIFY(!prefs.flush());
        QVERIFY(!prefs.setInt("active_config_index", 3));
        QVERIFY(!prefs.flush());
        QCOMPARE(prefs.getInt("active_config_index"), std::optional<qint64>(3));
    }
};

QTEST_GUILESS_MAIN(BackgroundWritesTest)
#include "BackgroundWritesTest.moc"
