// Where the session lives between runs, and how older copies move into the
// secret store.

#include "account/SessionStorage.h"
#include "fakes/FakeClock.h"
#include "fakes/MemorySecretStore.h"
#include "platform/PreferenceStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;
using tarvex::test::FakeClock;
using tarvex::test::MemorySecretStore;

namespace {

// The same three key names are used in the secret store and in the preference store, so a moved
// value keeps its name.
const QString kAccess = SessionStorage::kAccessTokenKey;
const QString kRefresh = SessionStorage::kRefreshTokenKey;
const QString kExpires = SessionStorage::kExpiresAtKey;

// Owns the stores, the clock and a temporary directory for one test. The storage object works on
// the others and is declared last, so it is destroyed before them.
struct Fixture {
    QTemporaryDir dir;
    FakeClock clock;
    PreferenceStore prefs;
    MemorySecretStore secrets;
    std::unique_ptr<SessionStorage> storage;

    Fixture() { reopen(); }
    // Replaces the storage object while the stores and the directory stay, which is what a restart
    // of the client looks like.
    void reopen() { storage = std::make_unique<SessionStorage>(prefs, secrets, dir.path(), clock); }
    QString filePath() const { return dir.filePath("session.json"); }
    void writeFile(const QByteArray& body) const
    {
        QFile f(filePath());
        // A failure here marks the test as failed but leaves just this helper, so the calling test
        // may go on without the file.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    // 3600'000 ms is one hour on the fake clock, so the expiry does not depend on when the test
    // runs.
    QDateTime inOneHour() const { return QDateTime::fromMSecsSinceEpoch(clock.wallMs() + 3600'000, Qt::LocalTime); }
    // Holds when none of the three preference keys and no session file is left; a single leftover
    // could be taken for a session at a later start.
    bool olderCopiesGone() const
    {
        return !prefs.contains(kAccess) && !prefs.contains(kRefresh) && !prefs.contains(kExpires)
            && !QFile::exists(filePath());
    }
};

} // namespace

class SessionStorageTest : public QObject {
    Q_OBJECT

private slots:
    void olderCopiesMoveToTheSecretStore_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("preference store") << "prefs";
        QTest::newRow("session.json") << "file";
    }
    void olderCopiesMoveToTheSecretStore()
    {
        QFETCH(QString, source);
        Fixture f;
        const QString expiry = SessionStorage::localTimeText(f.inOneHour());
        if (source == "prefs") {
            f.prefs.setString(kAccess, "at-old");
            f.prefs.setString(kRefresh, "rt-old");
            f.prefs.setString(kExpires, expiry);
        } else {
            // The file uses the short names access, refresh and expires, unlike the keys of the
            // two stores.
            f.writeFile(R"({"access":"at-old","refresh":"rt-old","expires":")" + expiry.toUtf8() + R"("})");
        }
        const auto session = f.storage->read();
        QVERIFY(session);
        QCOMPARE(session->accessToken, QString("at-old"));
        QCOMPARE(session->refreshToken, QString("rt-old"));
        // Compared in whole seconds, so a fraction that the text form may not carry makes no
        // difference.
        QCOMPARE(session->expiresAt.toMSecsSinceEpoch() / 1000, f.inOneHour().toMSecsSinceEpoch() / 1000);
        QCOMPARE(f.secrets.values[kAccess], QString("at-old"));
        QCOMPARE(f.secrets.values[kRefresh], QString("rt-old"));
        // The expiry is moved as the text it was, without being rewritten.
        QCOMPARE(f.secrets.values[kExpires], expiry);
        QVERIFY(f.olderCopiesGone());

        // The next start finds it in the secret store.
        f.reopen();
        const auto again = f.storage->read();
        QVERIFY(again);
        QCOMPARE(again->refreshToken, QString("rt-old"));
    }

    void aCompletePreferenceCopyComesFirst()
    {
        Fixture f;
        f.secrets.values = {{kAccess, "at-secret"}, {kRefresh, "rt-secret"}};
        // Access and refresh token are enough for a complete copy; the missing expiry does not
        // count against it. This copy then also replaces the tokens in the secret store, so both
        // places cannot disagree at the next start.
        f.prefs.setString(kAccess, "at-pref");
        f.prefs.setString(kRefresh, "rt-pref");
        QCOMPARE(f.storage->read()->accessToken, QString("at-pref"));
        QCOMPARE(f.secrets.values[kAccess], QString("at-pref"));
    }

    void incompleteCopies_data()
    {
        QTest::addColumn<QString>("prefAccess");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("secretRefresh");
        QTest::addColumn<QString>("expected");  // access token, or empty for none
        // An access token without its refresh token is not used and not mixed with the other
        // source: both tokens come from the secret store.
        QTest::newRow("half a preference copy: the secret store") << "at-pref" << QByteArray() << "rt-secret" << "at-secret";
        // From here on a file that cannot be used gives no session. None of these contents may let
        // an exception out of read(), since a damaged file must not stop the start.
        QTest::newRow("file without refresh") << "" << QByteArray(R"({"access":"a"})") << "" << "";
        QTest::newRow("file not an object") << "" << QByteArray(R"(["a","b"])") << "" << "";
        QTest::newRow("file not JSON") << "" << QByteArray("access=a") << "" << "";
        QTest::newRow("file with a number for refresh") << "" << QByteArray(R"({"access":"a","refresh":7})") << "" << "";
        QTest::newRow("nothing anywhere") << "" << QByteArray() << "" << "";
    }
    void incompleteCopies()
    {
        QFETCH(QString, prefAccess);
        QFETCH(QByteArray, file);
        QFETCH(QString, secretRefresh);
        QFETCH(QString, expected);
        Fixture f;
        if (!prefAccess.isEmpty())
            f.prefs.setString(kAccess, prefAccess);
        if (!file.isEmpty())
            f.writeFile(file);
        if (!secretRefresh.isEmpty())
            f.secrets.values = {{kAccess, "at-secret"}, {kRefresh, secretRefresh}};
        const auto session = f.storage->read();
        // No session is shown as an empty text, which matches the empty expected column.
        QCOMPARE(session ? session->accessToken : QString(), expected);
    }

    void unreadableExpiryGivesFifteenMinutes_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::newRow("not a time") << "tomorrow";
        QTest::newRow("missing") << "";
    }
    void unreadableExpiryGivesFifteenMinutes()
    {
        QFETCH(QString, expiry);
        Fixture f;
        f.secrets.values = {{kAccess, "a"}, {kRefresh, "r"}};
        // For the "missing" row the key is left out entirely, rather than stored with an empty
        // value.
        if (!expiry.isEmpty())
            f.secrets.values[kExpires] = expiry;
        const auto session = f.storage->read();
        QVERIFY(session);
        // The tokens are kept and get a lifetime of 900'000 ms, 15 minutes from the fake clock's
        // present time.
        QCOMPARE(session->expiresAt.toMSecsSinceEpoch(), f.clock.wallMs() + 900'000);
    }

    void failedMoveKeepsTheOlderCopy()
    {
        Fixture f;
        f.prefs.setString(kAccess, "at-old");
        f.prefs.setString(kRefresh, "rt-old");
        // The failure hits the refresh token, so the access token may already be in the secret
        // store. The older copy must stay until all parts are moved, or the refresh token would be
        // lost.
        f.secrets.failingKeys = {kRefresh};
        const auto session = f.storage->read();
        QVERIFY(session);
        // The session is usable in this run even though it could not be moved.
        QCOMPARE(session->refreshToken, QString("rt-old"));
        QCOMPARE(f.prefs.getString(kRefresh), std::optional<QString>("rt-old"));
        // The next attempt moves it.
        f.secrets.failingKeys.clear();
        QVERIFY(f.storage->read());
        QVERIFY(f.olderCopiesGone());
    }

    void storeWritesInOrderAndDropsOlderCopies()
    {
        Fixture f;
        // Leftovers that form no complete session by themselves: a lone expiry and a file without
        // a refresh token. Storing a new session has to remove these too.
        f.prefs.setString(kExpires, "2020-01-01T00:00:00");
        f.writeFile(R"({"access":"x"})");
        Session s{"at", "rt", f.inOneHour()};
        f.storage->store(s);
        // The log is compared whole, so the order of the writes is fixed and no further write may
        // slip in.
        QCOMPARE(f.secrets.log, QStringList({"write:" + kAccess, "write:" + kRefresh, "write:" + kExpires}));
        QVERIFY(f.olderCopiesGone());
        // Local time without a zone designator.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?$)").match(f.secrets.values[kExpires]).hasMatch());

        f.secrets.failWrites = true;
        // The same failure is reported in two ways: store() throws, while tryStore() returns false
        // for callers that go on without a saved session.
        QVERIFY_THROWS_EXCEPTION(SecretStoreFailure, f.storage->store(s));
        QVERIFY(!f.storage->tryStore(s));
    }

    void clearAttemptsEveryRemoval()
    {
        Fixture f;
        f.secrets.values = {{kAccess, "a"}, {kRefresh, "r"}, {kExpires, "e"}};
        // The first removal fails. Stopping there would leave the refresh token behind after a
        // sign-out.
        f.secrets.failingKeys = {kAccess};
        f.prefs.setString(kRefresh, "r");
        f.writeFile(R"({"access":"a","refresh":"r"})");
        // The result is false because one removal failed, although the others were carried out.
        // The log also holds the failed attempt.
        QVERIFY(!f.storage->clear());
        QCOMPARE(f.secrets.log, QStringList({"remove:" + kAccess, "remove:" + kRefresh, "remove:" + kExpires}));
        QVERIFY(!f.secrets.values.count(kRefresh) && !f.secrets.values.count(kExpires));
        QVERIFY(f.olderCopiesGone());
        // Without its refresh token, what is left is no session.
        f.secrets.failingKeys.clear();
        QVERIFY(!f.storage->read());
    }
};

QTEST_GUILESS_MAIN(SessionStorageTest)
#include "SessionStorageTest.moc"
