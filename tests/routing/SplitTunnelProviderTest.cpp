/*
 * Checks how SplitTunnelProvider loads its rules from a preference file and mirrors a changing set
 * of domains into the excluded list. Each test starts from an empty store on one shared path,
 * loads or syncs, and then looks at the rules, the changed signal and the file.
 * syncExcludedDomains remembers what the previous call mirrored: domains no longer passed are
 * taken out, new ones are appended and the rest of the list is left alone.
 */
#include "platform/PreferenceStore.h"
#include "routing/SplitTunnelProvider.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvex;

class SplitTunnelProviderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path() const { return dir_.filePath("prefs.json"); }
    // The path is the same for all tests in the class, so the file of an earlier test has to go
    // before the new store reads it.
    std::unique_ptr<PreferenceStore> freshStore()
    {
        QFile::remove(path());
        return std::make_unique<PreferenceStore>(path());
    }

private Q_SLOTS:
    void loadsDefaultsWhenNothingIsStored()
    {
        auto prefs = freshStore();
        SplitTunnelProvider split(*prefs);
        QSignalSpy spy(&split, &SplitTunnelProvider::changed);
        QVERIFY(split.loadRules());
        // Loading notifies even when the result equals the defaults the provider started with.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(split.rules(), SplitTunnelRules{});
        QCOMPARE(split.rules().mode, "exclude");
        QVERIFY(!QFile::exists(path()));
    }

    void storedValuesSurviveEverySave()
    {
        auto prefs = freshStore();
        prefs->setString("split_mode", "include");
        prefs->setStringList("split_apps", {"b.exe", "a.exe", "b.exe"});
        prefs->setStringList("split_excluded_ips", {"10.0.0.0/8"});
        prefs->setStringList("split_excluded_domains", {"old.example"});
        SplitTunnelProvider split(*prefs);
        QVERIFY(split.loadRules());
        // Repeated apps collapse on loading and the first position is kept: b, a, b becomes b, a.
        QCOMPARE(split.rules().apps, QStringList({"b.exe", "a.exe"}));

        split.syncExcludedDomains({"new.example"});
        // The second store sees only the file, so pending values must be written out before it is
        // opened.
        QVERIFY(prefs->flush());
        PreferenceStore reread(path());
        QCOMPARE(reread.getString("split_mode"), "include");
        QCOMPARE(reread.getStringList("split_apps"), QStringList({"b.exe", "a.exe"}));
        QCOMPARE(reread.getStringList("split_excluded_ips"), QStringList({"10.0.0.0/8"}));
        // old.example was not put there by a sync, so it stays and new.example is appended.
        QCOMPARE(reread.getStringList("split_excluded_domains"), QStringList({"old.example", "new.example"}));
    }

    void wrongTypeKeepsTheRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("mode") << "split_mode";
        QTest::newRow("apps") << "split_apps";
        QTest::newRow("ips") << "split_excluded_ips";
        QTest::newRow("domains") << "split_excluded_domains";
    }
    void wrongTypeKeepsTheRules()
    {
        QFETCH(QString, key);
        auto prefs = freshStore();
        prefs->setStringList("split_excluded_domains", {"kept.example"});
        SplitTunnelProvider split(*prefs);
        QVERIFY(split.loadRules());
        // Replaces one stored value with a number. In the "domains" row this overwrites
        // kept.example itself, so the list checked below can come only from memory.
        prefs->setInt(key, 5);
        QSignalSpy spy(&split, &SplitTunnelProvider::changed);
        // One unreadable value rejects the whole load: it returns false, sends no signal and
        // leaves the earlier rules in place.
        QVERIFY(!split.loadRules());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(split.rules().excludedDomains, QStringList({"kept.example"}));
    }

    // Two calls of syncExcludedDomains; the second one is checked for its
    // result and for whether it notified and wrote.
    void syncExcludedDomains_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("secondChanges");
        QTest::newRow("trimmed, duplicates collapse")
            << QStringList{} << QStringList{} << QStringList{" a.com ", "a.com", "b.com"}
            << QStringList{"a.com", "b.com"} << true;
        // The first call finds a.com present and appends nothing. The second drops it by removing
        // one occurrence, so a, b, a becomes b, a. Stored domains, unlike apps, are not collapsed
        // on loading.
        QTest::newRow("only the first occurrence goes")
            << QStringList{"a.com", "b.com", "a.com"} << QStringList{"a.com"} << QStringList{}
            << QStringList{"b.com", "a.com"} << true;
        // Once mirrored, a domain is removed with the mirror even if it was in the list
        // beforehand.
        QTest::newRow("present before, still counts as mirrored")
            << QStringList{"a.com"} << QStringList{"a.com"} << QStringList{} << QStringList{} << true;
        QTest::newRow("case differs: appended")
            << QStringList{"A.com"} << QStringList{} << QStringList{"a.com"} << QStringList{"A.com", "a.com"} << true;
        // The first call appends a.com beside A.com, and the second removes only a.com.
        QTest::newRow("case differs: not removed")
            << QStringList{"A.com"} << QStringList{"a.com"} << QStringList{} << QStringList{"A.com"} << true;
        QTest::newRow("blanks only")
            << QStringList{"x.com"} << QStringList{} << QStringList{"", "  "} << QStringList{"x.com"} << false;
        QTest::newRow("same domains again")
            << QStringList{"x.com"} << QStringList{"a.com"} << QStringList{" a.com"} << QStringList{"x.com", "a.com"}
            << false;
        // The mirrored domains are compared as a set, so a mere change of order neither moves
        // entries nor causes a write.
        QTest::newRow("new order only")
            << QStringList{} << QStringList{"a.com", "b.com"} << QStringList{"b.com", "a.com"}
            << QStringList{"a.com", "b.com"} << false;
    }
    void syncExcludedDomains()
    {
        QFETCH(QStringList, initial);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, expected);
        QFETCH(bool, secondChanges);

        auto prefs = freshStore();
        prefs->setStringList("split_excluded_domains", initial);
        SplitTunnelProvider split(*prefs);
        QVERIFY(split.loadRules());
        split.syncExcludedDomains(first);
        // The first call's write has to land before the file is removed. Left pending, it would
        // bring the file back and look like a write by the second call.
        QVERIFY(prefs->flush());

        QFile::remove(path()); // a write brings it back
        QSignalSpy spy(&split, &SplitTunnelProvider::changed);
        split.syncExcludedDomains(second);
        QVERIFY(prefs->flush());
        QCOMPARE(split.rules().excludedDomains, expected);
        QCOMPARE(spy.count(), secondChanges ? 1 : 0);
        // A flush with nothing pending creates no file, which makes the file's existence a test
        // for a write.
        QCOMPARE(QFile::exists(path()), secondChanges);
        if (secondChanges)
            QCOMPARE(PreferenceStore(path()).getStringList("split_excluded_domains"), expected);
    }

    void notifiesBeforeItWrites()
    {
        auto prefs = freshStore();
        SplitTunnelProvider split(*prefs);
        // Starts as true, so the test also fails if the signal never comes.
        bool storedAtNotify = true;
        connect(&split, &SplitTunnelProvider::changed, this, [&] {
            // Opens a separate store on the file, since the provider's own store could already
            // hold the value in memory.
            storedAtNotify = PreferenceStore(path()).contains("split_excluded_domains");
        });
        split.syncExcludedDomains({"a.com"});
        QVERIFY(!storedAtNotify);
        QVERIFY(prefs->flush());
        QCOMPARE(PreferenceStore(path()).getStringList("split_excluded_domains"), QStringList({"a.com"}));
    }
};

QTEST_GUILESS_MAIN(SplitTunnelProviderTest)
#include "SplitTunnelProviderTest.moc"
