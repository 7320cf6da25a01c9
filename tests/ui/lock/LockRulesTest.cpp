/*
 * Tests the lock screens' decision functions with plain values, so no LockProvider, store or clock
 * is set up. Three of the checks are table-driven: a slot ending in _data declares typed columns
 * and adds rows, and Qt Test then runs the slot of the same base name once per row. Columns are
 * fetched by name, so both halves must agree on names and types. The slots share no state and do
 * not depend on their order.
 */
#include "l10n/L10n.h"
#include "l10n/L10nMessages.h"
#include "ui/screens/lock/LockRules.h"

#include <QTest>

using namespace tarvex;
using namespace tarvex::lockui;

// QTest keeps column values by meta-type, which Attempt and SetupError need below. The macro
// specialises a global template, so it stays outside the namespaces.
Q_DECLARE_METATYPE(tarvex::lockui::Attempt)
Q_DECLARE_METATYPE(tarvex::lockui::SetupError)
Q_DECLARE_METATYPE(tarvex::lockui::GateStart)

class LockRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keypad_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("verifying");
        QTest::addColumn<bool>("digit");
        QTest::addColumn<bool>("backspace");
        QTest::newRow("empty") << "" << false << true << false;
        QTest::newRow("three") << "123" << false << true << true;
        QTest::newRow("six: a seventh is refused") << "123456" << false << false << true;
        // Four digits would otherwise accept both keys, so only the running check can refuse them
        // here.
        QTest::newRow("a check runs: keys are dropped") << "1234" << true << false << false;
    }
    void keypad()
    {
        QFETCH(QString, digits);
        QFETCH(bool, verifying);
        QFETCH(bool, digit);
        QFETCH(bool, backspace);
        const KeypadState state{digits, verifying};
        QCOMPARE(acceptsDigit(state), digit);
        QCOMPARE(acceptsBackspace(state), backspace);
    }

    void attempts_data()
    {
        QTest::addColumn<bool>("matched");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<Attempt>("outcome");
        QTest::newRow("three digits: no check") << false << 3 << false << Attempt::KeepTyping;
        QTest::newRow("four right") << true << 4 << true << Attempt::Unlocked;
        // A mismatch at four or five digits may be the start of a longer PIN; only at six, the
        // longest length, is it certainly wrong.
        QTest::newRow("four wrong: silent") << false << 4 << true << Attempt::KeepTyping;
        QTest::newRow("five wrong: silent") << false << 5 << true << Attempt::KeepTyping;
        QTest::newRow("six right") << true << 6 << true << Attempt::Unlocked;
        QTest::newRow("six wrong") << false << 6 << true << Attempt::Wrong;
    }
    void attempts()
    {
        QFETCH(bool, matched);
        QFETCH(int, count);
        QFETCH(bool, checked);
        QFETCH(Attempt, outcome);
        QCOMPARE(checksAt(count), checked);
        // The three-digit row ends here: its outcome only fills the column and is not compared.
        if (checked)
            QCOMPARE(attemptOutcome(matched, count), outcome);
    }

    // The three checks are judged separately on each row. The confirmation is only compared with
    // the first entry, so "123" twice gives a format error but no mismatch.
    void setupEntries_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<SetupError>("firstError");
        QTest::addColumn<SetupError>("confirmError");
        QTest::addColumn<SetupError>("promptError");
        const auto none = SetupError::None;
        const auto format = SetupError::Format;
        const auto mismatch = SetupError::Mismatch;
        QTest::newRow("three digits") << "123" << "123" << format << none << format;
        QTest::newRow("four, confirmed") << "1234" << "1234" << none << none << none;
        QTest::newRow("leading zeros") << "000000" << "000000" << none << none << none;
        QTest::newRow("one digit off") << "1234" << "1235" << none << mismatch << none;
        // The prompt looks at length alone: four characters pass there, though set-up refuses the
        // letter.
        QTest::newRow("a letter among four") << "12a4" << "12a4" << format << none << none;
        QTest::newRow("Persian digits") << QString::fromUtf8("۱۲۳۴") << "1234" << format << mismatch << none;
        QTest::newRow("seven") << "1234567" << "1234567" << format << none << format;
        QTest::newRow("confirmation longer") << "1234" << "12345" << none << mismatch << none;
    }
    void setupEntries()
    {
        QFETCH(QString, first);
        QFETCH(QString, confirmation);
        QFETCH(SetupError, firstError);
        QFETCH(SetupError, confirmError);
        QFETCH(SetupError, promptError);
        QCOMPARE(checkFirstEntry(first), firstError);
        QCOMPARE(checkConfirmation(first, confirmation), confirmError);
        QCOMPARE(checkPromptEntry(first), promptError);
    }

    // The arguments are whether a PIN exists, then whether biometric unlock is on.
    void gateStarts()
    {
        QCOMPARE(gateStart(false, false), GateStart::NoLockWarning);
        // Biometric unlock left on without a PIN (an old preference) still warns.
        QCOMPARE(gateStart(false, true), GateStart::NoLockWarning);
        QCOMPARE(gateStart(true, false), GateStart::PinPrompt);
        QCOMPARE(gateStart(true, true), GateStart::Biometric);
    }

    // Each policy has a label of its own in the catalogue, in the sheet's order.
    void policyLabels()
    {
        L10n l10n({QStringLiteral("en")});
        const QStringList expected{"Immediately on background", "After 1 minute", "After 5 minutes",
                                   "After 15 minutes", "Only on app launch"};
        QStringList labels;
        for (LockPolicy p : kLockPolicies)
            labels << policyMessage(p).text(l10n.messages());
        // Comparing whole lists also catches a missing or reordered policy. Order matters because
        // the settings choose by index: 2 is "After 5 minutes".
        QCOMPARE(labels, expected);
    }
};

QTEST_GUILESS_MAIN(LockRulesTest)
#include "LockRulesTest.moc"
