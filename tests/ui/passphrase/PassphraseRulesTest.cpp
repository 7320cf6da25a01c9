// The account-number formatter, the error tables and the credentials file's
// name, folder and atomic write.

#include "ui/screens/passphrase/PassphraseRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;
using namespace tarvex::passphrase;

// Checks the plain functions behind the account-number field, the required-field errors and the
// saved credentials file. Slots ending in _data fill a table of inputs and expected outputs, and
// Qt Test runs the slot of the same name once per row, so a new formatting or naming case is just
// a new row. The folder and write cases work on disk inside a QTemporaryDir of their own, so they
// share no state and can run in any order.
class PassphraseRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatsTheAccountNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("eight characters in lower case") << "k7m3x6ya" << "K7M3-X6YA";
        // The field's hint "K7M3-X9YA" holds a 9, which the alphabet drops.
        QTest::newRow("the hint typed") << "k7m3x9ya" << "K7M3-XYA";
        QTest::newRow("ten valid characters pasted") << "K7M3X6YAB2" << "K7M3-X6YA";
        QTest::newRow("0, 1, 8 and 9 are dropped") << "0189" << "";
        QTest::newRow("a digit outside 2-7 typed at the end") << "K7M3-X6YA8" << "K7M3-X6YA";
        QTest::newRow("a ninth valid character typed at the end") << "K7M3-X6YAQ" << "K7M3-X6YA";
        QTest::newRow("five show with a dash") << "ABCDE" << "ABCD-E";
        QTest::newRow("four show without") << "abcd" << "ABCD";
        // The dash appears only with a fifth character, so a trailing one after four is dropped.
        QTest::newRow("the dash itself is typed again") << "ABCD-" << "ABCD";
        QTest::newRow("spaces and dashes of a paste") << " ab-cd ef " << "ABCD-EF";
        QTest::newRow("letters outside A-Z") << QString::fromUtf8("äÉab") << "AB";
        // The dash is stripped and the first eight characters are regrouped: K7MQ3X6YA is cut to
        // K7MQ3X6Y, so the last A falls off.
        QTest::newRow("typing in the middle") << "K7MQ3-X6YA" << "K7MQ-3X6Y";
        QTest::newRow("already formatted") << "K7M3-X6YA" << "K7M3-X6YA";
        QTest::newRow("empty") << "" << "";
    }
    void formatsTheAccountNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(formatAccountNumber(typed), shown);
    }

    void requiredFields()
    {
        QCOMPARE(requiredError(QString()), QStringLiteral("required"));
        QCOMPARE(requiredError(QStringLiteral("   ")), QStringLiteral("required"));
        // Surrounding spaces are no error as long as something else remains.
        QVERIFY(requiredError(QStringLiteral(" x ")).isEmpty());
    }

    void fileNameKeepsOnlySafeCharacters_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("formatted number") << "K7M3-X9YA" << "tarvex-account-K7M3-X9YA.txt";
        // The file name has a wider alphabet than the field: 0, 1, 8 and 9 stay here.
        QTest::newRow("digits") << "4821773019560042" << "tarvex-account-4821773019560042.txt";
        QTest::newRow("path separators and dots") << "../..\\x/y" << "tarvex-account-xy.txt";
        QTest::newRow("spaces, colon, non-ASCII") << QString::fromUtf8("ab cd:é9") << "tarvex-account-abcd9.txt";
        // An input with no usable character still yields a name, with nothing between the prefix
        // and the extension.
        QTest::newRow("nothing left") << "//" << "tarvex-account-.txt";
    }
    void fileNameKeepsOnlySafeCharacters()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QCOMPARE(credentialsFileName(number), name);
    }

    void folderIsDownloadsOnlyWhenItExists()
    {
        QTemporaryDir dir;
        const QString downloads = dir.filePath(QStringLiteral("downloads"));
        const QString documents = dir.filePath(QStringLiteral("documents"));
        // Neither folder exists yet, and documents is still returned: only downloads is checked on
        // disk.
        QCOMPARE(credentialsFolder(downloads, documents), std::optional<QString>(documents));
        QVERIFY(QDir().mkpath(downloads));
        QCOMPARE(credentialsFolder(downloads, documents), std::optional<QString>(downloads));
        QCOMPARE(credentialsFolder(std::nullopt, documents), std::optional<QString>(documents));
        QCOMPARE(credentialsFolder(std::nullopt, std::nullopt), std::nullopt);
        // A file where the downloads folder should be is no folder.
        QFile::remove(downloads);
        // The path is a directory since mkpath above, and a file of that name can be created only
        // once it is gone.
        QDir(downloads).removeRecursively();
        QFile blocker(downloads);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(credentialsFolder(downloads, documents), std::optional<QString>(documents));
    }

    void writeReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvex-account-X.txt"));
        QCOMPARE(writeFileAtomically(path, QByteArray("a much longer first body\n")), std::nullopt);
        // The second body is shorter on purpose: a write over the old bytes without truncation
        // would leave the tail of the first one in readAll().
        QCOMPARE(writeFileAtomically(path, QByteArray("second")), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tarvex-account-X.txt")});

        // The parent folder "missing" does not exist and the write does not create it, so an error
        // text comes back instead of nullopt.
        const auto failed = writeFileAtomically(dir.filePath(QStringLiteral("missing/x.txt")), QByteArray("x"));
        // QVERIFY returns from the slot on failure, so the dereference below runs only when there
        // is a value.
        QVERIFY(failed);
        QVERIFY(!failed->isEmpty());
    }
};

QTEST_GUILESS_MAIN(PassphraseRulesTest)
#include "PassphraseRulesTest.moc"
