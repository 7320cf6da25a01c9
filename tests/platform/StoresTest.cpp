#include "fakes/MemorySecretStore.h"
#include "platform/Paths.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace tarvex;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
#ifndef Q_OS_WIN
// The mode bits of a file or folder as the system has them; -1 when absent.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
// Sets the process's umask for as long as it lives.
struct Umask {
    mode_t previous;
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
};
#endif
} // namespace

// Lets `count` threads go at once, the last to arrive waking the others.
// Not std::latch: the MinGW runtime's latch waits through libstdc++'s
// emulated atomic wait, which was seen to miss the last arrival's wake and
// hang the test under Wine; a condition variable does not.
class StartLine {
public:
    explicit StartLine(int count) : left_(count) {}
    void arriveAndWait()
    {
        std::unique_lock lock(mutex_);
        if (--left_ == 0) {
            go_.notify_all();
            return;
        }
        go_.wait(lock, [&] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable go_;
    int left_;
};

class StoresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preferencesPersistTypedValues()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("support/preferences.json");
        {
            PreferenceStore prefs(path);
            QVERIFY(prefs.setBool("kill_switch", true));
            QVERIFY(prefs.setInt("active_config_index", 3));
            QVERIFY(prefs.setString("locale", "fa"));
            QVERIFY(prefs.setStringList("split_excluded_domains", {"a.com", "b.org"}));
        }
        PreferenceStore prefs(path);
        QCOMPARE(prefs.getBool("kill_switch"), std::optional<bool>(true));
        QCOMPARE(prefs.getInt("active_config_index"), std::optional<qint64>(3));
        QCOMPARE(prefs.getString("locale"), std::optional<QString>("fa"));
        QCOMPARE(*prefs.getStringList("split_excluded_domains"), QStringList({"a.com", "b.org"}));
        // Asked for the wrong type, a value reads as absent.
        QVERIFY(!prefs.getString("kill_switch"));
        QVERIFY(!prefs.getInt("locale"));
        QVERIFY(prefs.remove("locale"));
        QVERIFY(prefs.flush());
        QVERIFY(!PreferenceStore(path).contains("locale"));
        // The file is one JSON object with keys in the order they were first set.
        QCOMPARE(readAll(path),
                 QByteArray(R"({"kill_switch":true,"active_config_index":3,"split_excluded_domains":["a.com","b.org"]})"));
    }

    void preferenceWriteIsAtomic()
    {
        // A failed write (the folder turned read-only) leaves the old file whole.
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        PreferenceStore prefs(path);
        QVERIFY(prefs.setString("theme_mode", "dark"));
        QVERIFY(prefs.flush());
        const QByteArray before = readAll(path);
#ifdef Q_OS_WIN
        // Windows ignores a folder's read-only flag; a read-only file cannot be replaced.
        const QString locked = path;
#else
        const QString locked = dir.path();
#endif
        const QFileDevice::Permissions writable = QFile::permissions(locked);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        prefs.setString("theme_mode", "light");
        const bool wrote = prefs.flush();
        QFile::setPermissions(locked, writable);
        if (wrote)
            QSKIP("running with rights that ignore folder permissions");
        QCOMPARE(readAll(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"preferences.json"});
    }

    void badPreferenceFileIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray(R"({"kill_switch":tr)");
        QTest::newRow("array") << QByteArray("[1,2,3]");
        QTest::newRow("empty") << QByteArray("");
    }
    void badPreferenceFileIsMovedAside()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        writeAll(path, content);
        PreferenceStore prefs(path);
        QVERIFY(!prefs.contains("kill_switch"));
        const QStringList aside = QDir(dir.path()).entryList({"preferences.json.corrupt-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(dir.filePath(aside.first())), content);
        QVERIFY(prefs.setBool("kill_switch", false));
        QVERIFY(prefs.flush());
        QCOMPARE(PreferenceStore(path).getBool("kill_switch"), std::optional<bool>(false));
    }

    void secretStoreRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("support/secrets.bin");
        {
            FileSecretStore store(file, makePlatformCipher(dir.filePath("config")));
            QVERIFY(store.write("tarvex.account.access_token", "tok-Ω"));
            QVERIFY(store.write("lock_pin_hash", "abc"));
            QVERIFY(store.remove("lock_pin_hash"));
            QVERIFY(store.remove("never-there"));
        }
        FileSecretStore store(file, makePlatformCipher(dir.filePath("config")));
        QCOMPARE(store.read("tarvex.account.access_token"), std::optional<QString>("tok-Ω"));
        QVERIFY(!store.read("lock_pin_hash"));
        // Nothing readable on disk, and the key file is private.
        QVERIFY(!readAll(file).contains("tok"));
#ifdef Q_OS_WIN
        // DPAPI keeps the user's key: no file of ours holds one.
        QVERIFY(!QFile::exists(dir.filePath("config/secret.key")));
#else
        const auto perms = QFile::permissions(dir.filePath("config/secret.key"));
        QVERIFY(perms.testFlag(QFileDevice::ReadOwner));
        QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
#endif
    }

#ifndef Q_OS_WIN
    // Under the usual umask (022) every file of the profile is made 0600 and
    // the folders made for them 0700, and a replaced file stays 0600, also
    // one that an older version left readable to all. (On Windows the
    // profile folder's own permissions keep it the user's.)
    void profileFilesAreTheUsersAlone_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("preferences") << "preferences";
        QTest::newRow("secret store, background writes") << "background";
        QTest::newRow("secret store, immediate writes") << "immediate";
        QTest::newRow("sealed file") << "uncached";
    }
    void profileFilesAreTheUsersAlone()
    {
        QFETCH(QString, store);
        const Umask mask(022);
        QTemporaryDir dir;
        const QString file = dir.filePath("profile/support/stored.bin");
        const QString config = dir.filePath("profile/config");
        auto writeTwice = [&](const QString& value) {
            if (store == QLatin1String("preferences")) {
                PreferenceStore prefs(file);
                QVERIFY(prefs.setString("tarvex.account.email", value));
                QVERIFY(prefs.flush());
                QVERIFY(prefs.setString("tarvex.account.email", value + "2"));
                QVERIFY(prefs.flush());
                return;
            }
            const auto writes = store == QLatin1String("background") ? FileSecretStore::Writes::Background
                : store == QLatin1String("immediate")                ? FileSecretStore::Writes::Immediate
                                                                     : FileSecretStore::Writes::Uncached;
            FileSecretStore secrets(file, makePlatformCipher(config), writes);
            QVERIFY(secrets.write("servers", value));
            QVERIFY(secrets.flush());
            QVERIFY(secrets.write("servers", value + "2"));
            QVERIFY(secrets.flush());
        };
        writeTwice("first");
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(dir.filePath("profile/support")), 0700);
        QCOMPARE(modeOf(dir.filePath("profile")), 0700);
        if (store != QLatin1String("preferences")) {
            QCOMPARE(modeOf(config), 0700);
            QCOMPARE(modeOf(config + "/secret.key"), 0600);
        }

        // A file left readable to all is private again once replaced.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        QCOMPARE(modeOf(file), 0644);
        writeTwice("second");
        QCOMPARE(modeOf(file), 0600);
    }

#endif

    // The session store and the server list share one key file. On a first
    // start both may seal at once, from two threads: they must end up with
    // the same key, so that the next start opens both.
    void twoStoresOnAFreshKeyShareIt()
    {
        for (int round = 0; round < 40; ++round) {
            QTemporaryDir dir;
            const QString config = dir.filePath("config");
            {
                FileSecretStore secrets(dir.filePath("secrets.bin"), makePlatformCipher(config));
                FileSecretStore servers(dir.filePath("servers.bin"), makePlatformCipher(config));
                StartLine ready(2);
                std::thread a([&] {
                    ready.arriveAndWait();
                    secrets.write("session", "s");
                });
                std::thread b([&] {
                    ready.arriveAndWait();
                    servers.write("saved_configs", "c");
                });
                a.join();
                b.join();
            }
            FileSecretStore secrets(dir.filePath("secrets.bin"), makePlatformCipher(config));
            FileSecretStore servers(dir.filePath("servers.bin"), makePlatformCipher(config));
            QCOMPARE(secrets.read("session"), std::optional<QString>("s"));
            QCOMPARE(servers.read("saved_configs"), std::optional<QString>("c"));
#ifdef Q_OS_WIN
            QVERIFY(QDir(config).entryList(QDir::Files).isEmpty());
#else
            // Nothing is left beside the key.
            QCOMPARE(QDir(config).entryList(QDir::Files), QStringList{"secret.key"});
#endif
        }
    }

    void unreadableSecretFileIsDeleted_data()
    {
        QTest::addColumn<QString>("damage");
#ifndef Q_OS_WIN
        // DPAPI's key is the user's, wherever the store lives.
        QTest::newRow("other key") << "key";
#endif
        QTest::newRow("flipped byte") << "flip";
        QTest::newRow("short") << "short";
    }
    void unreadableSecretFileIsDeleted()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString file = dir.filePath("secrets.bin");
        {
            FileSecretStore store(file, makePlatformCipher(dir.filePath("config")));
            QVERIFY(store.write("k", "v"));
        }
        QString configDir = dir.filePath("config");
        if (damage == "key") {
            configDir = dir.filePath("other-config");
        } else if (damage == "flip") {
            QByteArray b = readAll(file);
            b[b.size() - 1] = static_cast<char>(b[b.size() - 1] ^ 0x01);
            writeAll(file, b);
        } else {
            writeAll(file, "xx");
        }
        FileSecretStore store(file, makePlatformCipher(configDir));
        QVERIFY(!store.read("k"));
        QVERIFY(!QFile::exists(file));
        QVERIFY(store.write("k2", "v2"));
        QCOMPARE(FileSecretStore(file, makePlatformCipher(configDir)).read("k2"), std::optional<QString>("v2"));
    }

    void sealedNonJsonIsDeleted()
    {
        // Decrypts fine but is not a map of strings.
        QTemporaryDir dir;
        const QString file = dir.filePath("secrets.bin");
        auto cipher = makePlatformCipher(dir.filePath("config"));
        writeAll(file, *cipher->seal(R"({"a":1})"));
        FileSecretStore store(file, std::move(cipher));
        QVERIFY(!store.read("a"));
        QVERIFY(!QFile::exists(file));
    }

    void memoryFakeFails()
    {
        test::MemorySecretStore store;
        store.failWrites = true;
        QVERIFY(!store.write("a", "b"));
        store.failWrites = false;
        store.failingKeys.insert("x");
        QVERIFY(!store.remove("x"));
        QVERIFY(store.write("a", "b"));
    }

    void localDataFolderIsNeverRelative()
    {
        Paths p = Paths::under("/tmp/root");
        QCOMPARE(*engineLogPath(p), QStringLiteral("/tmp/root/local/tarvex/tarvex.log"));
        p.localAppData.reset();
        QVERIFY(!engineLogPath(p));
#ifdef Q_OS_WIN
        const QByteArray local = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", "relative\\dir");
        QVERIFY(!Paths::system().localAppData);
        qunsetenv("LOCALAPPDATA");
        QVERIFY(!Paths::system().localAppData);
        qputenv("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
        QCOMPARE(*Paths::system().localAppData, QStringLiteral("C:/Users/u/AppData/Local"));
        QCOMPARE(*engineLogPath(Paths::system()), QStringLiteral("C:/Users/u/AppData/Local/tarvex/tarvex.log"));
        qputenv("LOCALAPPDATA", local);
#else
        qputenv("XDG_DATA_HOME", "relative/dir");
        const QByteArray home = qgetenv("HOME");
        qunsetenv("HOME");
        QVERIFY(!Paths::system().localAppData);
        qputenv("XDG_DATA_HOME", "/abs/data");
        QCOMPARE(*Paths::system().localAppData, QStringLiteral("/abs/data"));
        qputenv("HOME", home);
#endif
    }
};

QTEST_GUILESS_MAIN(StoresTest)
#include "StoresTest.moc"
