// The lock screens' view-models over a real lock with faked platform parts:
// the keypad's checks, the re-authentication gate's answers, the security
// settings' switches and policy, and the two-step PIN set-up.

#include "fixtures/LockFixture.h"

#include "ui/Notices.h"
#include "ui/SessionActions.h"
#include "ui/screens/lock/LocalAuthGate.h"
#include "ui/screens/lock/PinLockViewModel.h"
#include "ui/screens/lock/PinSetupViewModel.h"
#include "ui/screens/lock/SecuritySettingsViewModel.h"

#include <QCoroTask>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <optional>

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;
using Stage = LocalAuthGate::Stage;
using State = AppLifecycle::State;

namespace {

// Starts a check and keeps its answer once it comes.
struct GateCall {
    std::optional<bool> answer;
    void start(LocalAuthGate& gate, QObject* caller)
    {
        run(gate, caller);
    }

private:
    QCoro::Task<void> run(LocalAuthGate& gate, QPointer<QObject> caller)
    {
        answer = co_await gate.authenticate(QStringLiteral("Approve sign-in?"), caller);
    }
};

void type(PinLockViewModel& vm, const QString& digits)
{
    for (QChar c : digits)
        vm.digit(c.digitValue());
}

// `entries` wrong entries of `length` digits on the keypad, each once the
// wait before it is over; one shorter than six digits is wiped with
// Backspace. None of them starts a PIN that begins with 2.
void typeWrongEntries(PinLockViewModel& vm, LockProvider& lock, FakeClock& clock, int entries, int length)
{
    for (int i = 0; i < entries; ++i) {
        clock.advance(lock.pinWaitLeftMs());
        type(vm, QString(length, QChar(u'0' + i % 2 + 8)));
        for (int d = 0; d < length && length < 6; ++d)
            vm.backspace();
    }
}

// Types `pin` digit by digit: the lock holds until its last digit.
bool unlocksAtItsLastDigit(PinLockViewModel& vm, LockProvider& lock, const QString& pin)
{
    for (qsizetype i = 0; i < pin.size(); ++i) {
        if (!lock.locked() || vm.waiting() || vm.digitCount() != i)
            return false;
        vm.digit(pin.at(i).digitValue());
    }
    return !lock.locked() && vm.digitCount() == 0 && lock.failedPinAttempts() == 0;
}

} // namespace

class LockViewModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- the lock screen ----

    void keypadChecksFromTheFourthDigit_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<int>("digitsLeft");
        QTest::addColumn<bool>("wrongShown");
        QTest::newRow("1234 at its fourth digit") << "1234" << "1234" << true << 0 << false;
        QTest::newRow("123456: silent at four") << "123456" << "1234" << false << 4 << false;
        QTest::newRow("123456: silent at five") << "123456" << "12345" << false << 5 << false;
        QTest::newRow("123456 at its sixth digit") << "123456" << "123456" << true << 0 << false;
        QTest::newRow("999999 is wrong") << "1234" << "999999" << false << 0 << true;
        QTest::newRow("three digits: no check") << "1234" << "123" << false << 3 << false;
    }
    void keypadChecksFromTheFourthDigit()
    {
        QFETCH(QString, pin);
        QFETCH(QString, typed);
        QFETCH(bool, unlocked);
        QFETCH(int, digitsLeft);
        QFETCH(bool, wrongShown);
        LockFixture rig;
        rig.lockedWith(pin);
        PinLockViewModel vm(&rig.lock, nullptr, 20ms);
        const int digestReads = rig.reads(QStringLiteral("lock_pin_hash"));
        type(vm, typed);
        QCOMPARE(!rig.lock.locked(), unlocked);
        QCOMPARE(vm.digitCount(), digitsLeft);
        QCOMPARE(vm.errorText(), wrongShown ? QStringLiteral("Wrong PIN") : QString());
        QCOMPARE(vm.shake(), wrongShown);
        QCOMPARE(rig.reads(QStringLiteral("lock_pin_hash")) - digestReads, std::max(0, int(typed.size()) - 3));
        QVERIFY(!vm.verifying());
    }

    // The right PIN unlocks at its last digit once no wait runs, however
    // many wrong entries came before and whatever their length: the checks
    // of its first digits never count against it.
    void rightPinUnlocksAtItsLastDigit_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("restart");
        for (const char* pin : {"2580", "25801", "258013"}) {
            const QString name = QString::number(qstrlen(pin)) + QStringLiteral(" digits, ");
            auto row = [&](const char* what) -> QTestData& { return QTest::newRow(qPrintable(name + QLatin1String(what))) << QString::fromLatin1(pin); };
            row("after 4 wrong") << 4 << 6 << false;
            row("after 5 wrong") << 5 << 6 << false;
            row("after 12 wrong") << 12 << 6 << false;
            row("after 4 wiped") << 4 << 4 << false;
            row("after 4 wrong and a restart") << 4 << 6 << true;
            row("after 6 wiped and a restart") << 6 << 5 << true;
        }
    }
    void rightPinUnlocksAtItsLastDigit()
    {
        QFETCH(QString, pin);
        QFETCH(int, wrong);
        QFETCH(int, length);
        QFETCH(bool, restart);
        LockFixture rig;
        rig.lockedWith(pin);
        std::optional<LockProvider> again;
        LockProvider* lock = &rig.lock;
        {
            PinLockViewModel vm(lock, nullptr, 1ms);
            typeWrongEntries(vm, *lock, rig.clock, wrong, length);
            QCOMPARE(lock->failedPinAttempts(), wrong);
            QCOMPARE(lock->pinWaiting(), wrong >= 5);
        }
        if (restart) {
            again.emplace(rig.prefs, rig.secrets, rig.verifier, rig.lifecycle, rig.clock);
            again->load();
            lock = &*again;
            QCOMPARE(lock->failedPinAttempts(), wrong);
        }
        rig.clock.advance(lock->pinWaitLeftMs());
        PinLockViewModel vm(lock, nullptr, 1ms);
        QVERIFY(unlocksAtItsLastDigit(vm, *lock, pin));
        QVERIFY(!rig.secrets.stored(QStringLiteral("lock_pin_failures")));
        QVERIFY(!rig.secrets.stored(QStringLiteral("lock_pin_wait_until")));
    }

    // Five wrong entries of any length start the wait (however many checks
    // each made): the keypad takes nothing, also after a restart, until it
    // is over; a user the system verifies clears the count.
    void fiveWrongEntriesStartTheWait_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("4 digits, wiped") << 4;
        QTest::newRow("5 digits, wiped") << 5;
        QTest::newRow("6 digits") << 6;
    }
    void fiveWrongEntriesStartTheWait()
    {
        QFETCH(int, length);
        LockFixture rig;
        rig.lockedWith(QStringLiteral("258013"));
        {
            PinLockViewModel vm(&rig.lock, nullptr, 1ms);
            typeWrongEntries(vm, rig.lock, rig.clock, 4, length);
            QVERIFY(!vm.waiting());
            // The fifth: the wait begins as it ends, not while it is typed.
            type(vm, QString(length, QChar(u'7')));
            QCOMPARE(vm.waiting(), length == 6);
            for (int d = 0; d < length && length < 6; ++d)
                vm.backspace();
            QVERIFY(vm.waiting());
            QCOMPARE(vm.digitCount(), 0);
            QCOMPARE(rig.lock.failedPinAttempts(), 5);
            QCOMPARE(rig.lock.pinWaitLeftMs(), qint64(30'000));
            type(vm, QStringLiteral("258013"));
            QCOMPARE(vm.digitCount(), 0);
            QVERIFY(rig.lock.locked());
        }
        rig.clock.advance(10'000);
        LockProvider again(rig.prefs, rig.secrets, rig.verifier, rig.lifecycle, rig.clock);
        again.load();
        QCOMPARE(again.pinWaitLeftMs(), qint64(20'000));
        PinLockViewModel vm(&again, nullptr, 1ms);
        QVERIFY(vm.waiting());
        type(vm, QStringLiteral("258013"));
        QVERIFY(again.locked());

        again.setBiometricEnabled(true);
        rig.verifier.verified = true;
        vm.biometric();
        QTRY_VERIFY(!again.locked());
        QCOMPARE(again.failedPinAttempts(), 0);
        QVERIFY(!again.pinWaiting());
    }

    // An entry left unfinished (the screen goes, or the app is quit) has
    // counted: its wait runs after a restart.
    void anEntryLeftCounts()
    {
        LockFixture rig;
        rig.lockedWith(QStringLiteral("258013"));
        {
            PinLockViewModel vm(&rig.lock, nullptr, 1ms);
            typeWrongEntries(vm, rig.lock, rig.clock, 4, 6);
            type(vm, QStringLiteral("77777"));
            QVERIFY(!vm.waiting());
        }
        QVERIFY(rig.lock.pinWaiting());
        // Quit with the entry open: what was stored at its first check holds.
        PinLockViewModel vm(&rig.lock, nullptr, 1ms);
        rig.clock.advance(rig.lock.pinWaitLeftMs());
        type(vm, QStringLiteral("7777"));
        LockProvider again(rig.prefs, rig.secrets, rig.verifier, rig.lifecycle, rig.clock);
        again.load();
        QCOMPARE(again.failedPinAttempts(), 6);
        QCOMPARE(again.pinWaitLeftMs(), qint64(60'000));
    }

    void wrongPinShakesThenSettles()
    {
        LockFixture rig;
        rig.lockedWith(QStringLiteral("1234"));
        PinLockViewModel vm(&rig.lock, nullptr, 30ms);
        type(vm, QStringLiteral("999999"));
        QVERIFY(vm.shake());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.shake(), 2000);
        // The message stays until the next key, then goes.
        QCOMPARE(vm.errorText(), QStringLiteral("Wrong PIN"));
        vm.backspace(); // nothing typed: nothing happens
        QCOMPARE(vm.errorText(), QStringLiteral("Wrong PIN"));
        vm.digit(1);
        QCOMPARE(vm.errorText(), QString());
        QCOMPARE(vm.digitCount(), 1);

        type(vm, QStringLiteral("99999"));
        vm.digit(1);
        QCOMPARE(vm.errorText(), QString());
        vm.backspace();
        QCOMPARE(vm.digitCount(), 0);
        // Out-of-range keys are not digits.
        vm.digit(10);
        vm.digit(-1);
        QCOMPARE(vm.digitCount(), 0);
        type(vm, QStringLiteral("1234"));
        QVERIFY(!rig.lock.locked());
    }

    void biometricOncePerShowing()
    {
        LockFixture rig;
        rig.lockedWith(QStringLiteral("1234"));
        {
            // Without biometric unlock: no key, no prompt.
            PinLockViewModel vm(&rig.lock, nullptr);
            QVERIFY(!vm.biometricKey());
            vm.shown();
            vm.biometric();
            QVERIFY(rig.verifier.reasons.isEmpty());
        }
        rig.lock.setBiometricEnabled(true);
        rig.verifier.verified = false;
        PinLockViewModel vm(&rig.lock, nullptr);
        QVERIFY(vm.biometricKey());
        vm.shown();
        vm.shown();
        QCOMPARE(rig.verifier.reasons, QStringList{QStringLiteral("Unlock Tarvex")});
        QVERIFY(rig.lock.locked());
        // The key asks again each time; a verified user unlocks.
        rig.verifier.verified = true;
        vm.biometric();
        QCOMPARE(rig.verifier.reasons.size(), 2);
        QTRY_VERIFY(!rig.lock.locked());
    }

    void forgottenPinRemovesThePinEvenAfterTheScreenIsGone()
    {
        LockFixture rig;
        rig.lockedWith(QStringLiteral("1234"));
        rig.lock.setPolicy(LockPolicy::After15m);
        SessionActions session(nullptr, nullptr, &rig.lock);
        auto* vm = new PinLockViewModel(&rig.lock, &session);
        // Removing the PIN notifies; the gate then drops the screen.
        QObject::connect(&rig.lock, &LockProvider::changed, vm, [vm] { vm->deleteLater(); });
        vm->forgotPin();
        QTRY_VERIFY(!rig.lock.hasPin());
        QVERIFY(!rig.secrets.values.count(QStringLiteral("lock_pin_hash")));
        QVERIFY(!rig.secrets.values.count(QStringLiteral("lock_pin_salt")));
        QCOMPARE(rig.lock.policy(), LockPolicy::After15m);
    }

    // ---- the re-authentication gate ----

    void gateWithoutPinWarnsFirst()
    {
        LockFixture rig;
        LocalAuthGate gate(&rig.lock);
        QObject caller;
        for (bool goOn : {true, false}) {
            GateCall call;
            call.start(gate, &caller);
            QCOMPARE(gate.stage(), Stage::NoLockWarning);
            goOn ? gate.continueAnyway() : gate.cancel();
            QTRY_COMPARE(call.answer, std::optional<bool>(goOn));
            QCOMPARE(gate.stage(), Stage::Idle);
        }
        QVERIFY(rig.verifier.reasons.isEmpty());
    }

    void gateWithBiometricsAndAVerifiedUserAsksNothingElse()
    {
        LockFixture rig;
        QVERIFY(setPinNow(rig.lock, QStringLiteral("1234")));
        rig.lock.setBiometricEnabled(true);
        LocalAuthGate gate(&rig.lock);
        QSignalSpy stages(&gate, &LocalAuthGate::changed);
        QObject caller;
        GateCall call;
        call.start(gate, &caller);
        QTRY_COMPARE(call.answer, std::optional<bool>(true));
        QCOMPARE(rig.verifier.reasons, QStringList{QStringLiteral("Approve sign-in?")});
        QCOMPARE(gate.stage(), Stage::Idle);

        // Refused: the PIN dialog follows.
        rig.verifier.verified = false;
        GateCall second;
        second.start(gate, &caller);
        QTRY_COMPARE(gate.stage(), Stage::PinPrompt);
        QVERIFY(!second.answer);
        gate.submitPin(QStringLiteral("1234"));
        QTRY_COMPARE(second.answer, std::optional<bool>(true));
    }

    // Five wrong PINs: the lock screen counts the wait down in the active
    // language and takes no digit until it is over; the PIN prompt of the
    // re-authentication gate says the same. "Forgot PIN?" is not touched.
    void tooManyWrongPinsShowTheWait()
    {
        LockFixture rig;
        rig.lockedWith(QStringLiteral("1234"));
        PinLockViewModel vm(&rig.lock, nullptr, 1ms);
        for (const char* wrong : {"900000", "910000", "920000", "930000", "940000"})
            type(vm, QString::fromLatin1(wrong));
        QVERIFY(vm.waiting());
        QCOMPARE(vm.errorText(), QStringLiteral("Too many wrong PINs. Try again in 0:30"));
        type(vm, QStringLiteral("1234"));
        QCOMPARE(vm.digitCount(), 0);
        QVERIFY(rig.lock.locked());
        rig.clock.advance(14'500);
        QCOMPARE(vm.errorText(), QStringLiteral("Too many wrong PINs. Try again in 0:16"));

        // The prompt of the gate, while the same wait runs.
        QVERIFY(rig.lock.tryUnlockWithPin(QStringLiteral("1234")) == false);
        rig.lock.lockNow();
        LocalAuthGate gate(&rig.lock);
        QObject caller;
        GateCall call;
        call.start(gate, &caller);
        QCOMPARE(gate.stage(), Stage::PinPrompt);
        QCOMPARE(gate.pinError(), QStringLiteral("Too many wrong PINs. Try again in 0:16"));
        gate.submitPin(QStringLiteral("1234"));
        QVERIFY(!call.answer);

        rig.l10n.setChosenLanguage(QStringLiteral("ru"));
        QCOMPARE(vm.errorText(), QStringLiteral("Слишком много неверных PIN. Повторите через 0:16"));
        rig.l10n.setChosenLanguage(QStringLiteral("en"));

        rig.clock.advance(15'500);
        QVERIFY(!vm.waiting());
        QCOMPARE(gate.pinError(), QString());
        gate.submitPin(QStringLiteral("1234"));
        QTRY_COMPARE(call.answer, std::optional<bool>(true));
        QCOMPARE(rig.lock.failedPinAttempts(), 0);
    }

    void gatePinPrompt()
    {
        LockFixture rig;
        QVERIFY(setPinNow(rig.lock, QStringLiteral("4321")));
        LocalAuthGate gate(&rig.lock);
        QSignalSpy cleared(&gate, &LocalAuthGate::pinFieldCleared);
        QSignalSpy answered(&gate, &LocalAuthGate::answered);
        QObject caller;
        GateCall call;
        call.start(gate, &caller);
        QCOMPARE(gate.stage(), Stage::PinPrompt);

        // Three digits: the format message, and the lock is not asked.
        const int reads = rig.reads(QStringLiteral("lock_pin_hash"));
        gate.submitPin(QStringLiteral("123"));
        QCOMPARE(gate.pinError(), QStringLiteral("PIN must be 4–6 digits."));
        QCOMPARE(rig.reads(QStringLiteral("lock_pin_hash")), reads);

        gate.submitPin(QStringLiteral("1111"));
        QCOMPARE(gate.pinError(), QStringLiteral("Wrong PIN"));
        QCOMPARE(cleared.count(), 2); // at the prompt's start and after the wrong PIN
        QVERIFY(!call.answer);

        // Enter twice with the right PIN: one answer.
        gate.submitPin(QStringLiteral("4321"));
        gate.submitPin(QStringLiteral("4321"));
        QTRY_COMPARE(call.answer, std::optional<bool>(true));
        QCOMPARE(answered.count(), 1);
        QCOMPARE(gate.pinError(), QString());
    }

    void gateRefusesWhenTheCallerGoesOrIsBusy()
    {
        LockFixture rig;
        QVERIFY(setPinNow(rig.lock, QStringLiteral("4321")));
        LocalAuthGate gate(&rig.lock);
        auto* caller = new QObject;
        GateCall first;
        first.start(gate, caller);
        QCOMPARE(gate.stage(), Stage::PinPrompt);

        // One check at a time.
        QObject other;
        GateCall second;
        second.start(gate, &other);
        QCOMPARE(second.answer, std::optional<bool>(false));
        QCOMPARE(gate.stage(), Stage::PinPrompt);

        // The caller's screen goes: the dialog goes with it, unanswered.
        delete caller;
        QTRY_COMPARE(first.answer, std::optional<bool>(false));
        QCOMPARE(gate.stage(), Stage::Idle);

        // A caller gone before the PIN step gets no dialog.
        rig.lock.setBiometricEnabled(true);
        rig.verifier.verified = false;
        auto* leaving = new QObject;
        GateCall third;
        third.start(gate, leaving);
        delete leaving;
        QTRY_COMPARE(third.answer, std::optional<bool>(false));
        QCOMPARE(gate.stage(), Stage::Idle);
    }

    // What a screen's QML calls: the callback gets the answer.
    void gateAnswersAQmlCallback()
    {
        LockFixture rig;
        LocalAuthGate gate(&rig.lock);
        QJSEngine js;
        js.globalObject().setProperty(QStringLiteral("answers"), js.newArray());
        const QJSValue record = js.evaluate(QStringLiteral("(function(approved) { answers.push(approved) })"));
        QObject caller;
        gate.request(QStringLiteral("Approve sign-in?"), &caller, record);
        QCOMPARE(gate.stage(), Stage::NoLockWarning);
        gate.continueAnyway();
        QTRY_COMPARE(js.globalObject().property(QStringLiteral("answers")).property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(js.globalObject().property(QStringLiteral("answers")).property(0).toBool(), true);
    }

    // ---- security settings ----

    void biometricSwitchesFollowAvailability()
    {
        LockFixture rig;
        rig.verifier.supported = false;
        SecuritySettingsViewModel vm(&rig.lock);
        QTRY_COMPARE(vm.biometricAvailability(), SecuritySettingsViewModel::Availability::Unavailable);
        QVERIFY(!vm.biometricSwitchesEnabled());
        QCOMPARE(vm.biometricSubtitle(), QStringLiteral("Not available on this device"));
        QCOMPARE(vm.connectBiometricSubtitle(), QStringLiteral("Not available on this device"));

        // A toggle that reaches a disabled switch is refused, and the
        // switch is told to show the lock's value again.
        QSignalSpy changed(&vm, &SecuritySettingsViewModel::changed);
        vm.setRequireBiometricOnConnect(true);
        QVERIFY(!rig.lock.requireBiometricOnConnect());
        QVERIFY(!vm.requireBiometricOnConnect());
        QCOMPARE(changed.count(), 1);

        rig.verifier.supported = true;
        SecuritySettingsViewModel available(&rig.lock);
        QTRY_VERIFY(available.biometricSwitchesEnabled());
        QCOMPARE(available.biometricSubtitle(), QStringLiteral("Use Touch ID / Face ID instead of typing the PIN"));
        // Usable without a PIN.
        available.setRequireBiometricOnConnect(true);
        QVERIFY(rig.lock.requireBiometricOnConnect());
        QVERIFY(available.requireBiometricOnConnect());
    }

    void policyAfterFiveMinutesLocksAt300Seconds()
    {
        LockFixture rig;
        QVERIFY(setPinNow(rig.lock, QStringLiteral("1234")));
        SecuritySettingsViewModel vm(&rig.lock);
        QCOMPARE(vm.policyLabel(), QStringLiteral("Immediately on background"));
        vm.choosePolicy(2);
        QCOMPARE(rig.lock.policy(), LockPolicy::After5m);
        QCOMPARE(vm.policy(), 2);
        QCOMPARE(vm.policyLabel(), QStringLiteral("After 5 minutes"));
        // Choosing it again still sets it.
        QSignalSpy changed(&rig.lock, &LockProvider::changed);
        vm.choosePolicy(2);
        QCOMPARE(changed.count(), 1);

        rig.lifecycle.moveTo(State::Paused);
        rig.clock.advance(299'000);
        rig.lifecycle.moveTo(State::Resumed);
        QVERIFY(!rig.lock.locked());

        rig.lifecycle.moveTo(State::Paused);
        rig.clock.advance(300'000);
        rig.lifecycle.moveTo(State::Resumed);
        QVERIFY(rig.lock.locked());
    }

    // Disable removes the PIN; a store that keeps the digest leaves the lock
    // on and says so. Once the digest is gone the lock is off, whatever
    // else was left behind.
    void disablingRemovesThePin_data()
    {
        QTest::addColumn<QString>("refusedKey");
        QTest::addColumn<bool>("stillOn");
        QTest::addColumn<QString>("notice");
        QTest::newRow("removed") << QString() << false << QString();
        QTest::newRow("the digest stays") << QString::fromLatin1(LockProvider::kPinHashKey) << true
                                          << "Couldn't turn off the app lock. Try again.";
        QTest::newRow("only the salt stays") << QString::fromLatin1(LockProvider::kPinSaltKey) << false << QString();
    }
    void disablingRemovesThePin()
    {
        QFETCH(QString, refusedKey);
        QFETCH(bool, stillOn);
        QFETCH(QString, notice);
        LockFixture rig;
        QVERIFY(setPinNow(rig.lock, QStringLiteral("1234")));
        SecuritySettingsViewModel vm(&rig.lock);
        QVERIFY(vm.hasPin());
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        if (!refusedKey.isEmpty())
            rig.secrets.failingKeys.insert(refusedKey);
        vm.disableLock();
        QCOMPARE(vm.hasPin(), stillOn);
        QCOMPARE(rig.lock.hasPin(), stillOn);
        QCOMPARE(notices.count(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices.first().at(0).toString(), notice);
    }

    // ---- PIN set-up ----

    void setupInTwoSteps()
    {
        LockFixture rig;
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        PinSetupViewModel vm(&rig.lock);
        QSignalSpy cleared(&vm, &PinSetupViewModel::confirmationCleared);
        QSignalSpy finished(&vm, &PinSetupViewModel::finished);
        QCOMPARE(vm.title(), QStringLiteral("Set a PIN"));

        vm.next(QStringLiteral("123"));
        QCOMPARE(vm.errorText(), QStringLiteral("PIN must be 4–6 digits."));
        QCOMPARE(vm.step(), 0);

        vm.next(QStringLiteral("1234"));
        QCOMPARE(vm.step(), 1);
        QCOMPARE(vm.errorText(), QString());
        QCOMPARE(vm.title(), QStringLiteral("Confirm PIN"));
        QCOMPARE(vm.buttonText(), QStringLiteral("Save"));

        vm.confirm(QStringLiteral("1235"));
        QCOMPARE(vm.errorText(), QStringLiteral("PINs don't match. Try again."));
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(vm.step(), 1);
        QVERIFY(!rig.lock.hasPin());

        // The first entry stayed: the right confirmation now stores it.
        vm.confirm(QStringLiteral("1234"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(rig.lock.hasPin());
        QVERIFY(!rig.lock.locked());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), QStringLiteral("App lock enabled"));
        QCOMPARE(notices.first().at(1).toInt(), 2000);
        QVERIFY(rig.lock.tryUnlockWithPin(QStringLiteral("1234")));
    }

    void changingAndAStoreThatRefuses()
    {
        LockFixture rig;
        QVERIFY(setPinNow(rig.lock, QStringLiteral("1234")));
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        {
            PinSetupViewModel vm(&rig.lock);
            vm.setChanging(true);
            vm.next(QStringLiteral("0000"));
            vm.confirm(QStringLiteral("0000"));
            QCOMPARE(notices.count(), 1);
            QCOMPARE(notices.first().at(0).toString(), QStringLiteral("PIN updated"));
        }
        // A PIN the store could not keep is not announced as set: the
        // set-up stays with a notice, and Save tries again.
        rig.secrets.failWrites = true;
        PinSetupViewModel vm(&rig.lock);
        QSignalSpy finished(&vm, &PinSetupViewModel::finished);
        vm.setChanging(true);
        vm.next(QStringLiteral("5678"));
        vm.confirm(QStringLiteral("5678"));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(vm.step(), 1);
        QCOMPARE(notices.count(), 2);
        QCOMPARE(notices.last().at(0).toString(), QStringLiteral("Couldn't save the PIN. Try again."));
        QVERIFY(rig.lock.tryUnlockWithPin(QStringLiteral("0000")));

        rig.secrets.failWrites = false;
        vm.confirm(QStringLiteral("5678"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(notices.count(), 3);
        QCOMPARE(notices.last().at(0).toString(), QStringLiteral("PIN updated"));
        QVERIFY(rig.lock.tryUnlockWithPin(QStringLiteral("5678")));
    }
};

QTEST_GUILESS_MAIN(LockViewModelsTest)
#include "LockViewModelsTest.moc"
