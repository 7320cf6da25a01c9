/*
 * Exercises LockProvider from end to end: setting and checking a PIN, locking on departure and
 * return, biometric prompts, stored settings, reset, and the waits after wrong PINs. Tests mostly
 * build a LockProviderFixture, whose provider works on fake secrets, verifier, lifecycle and
 * clock, so a test can cause a failure or move time and then look at the state, the stored values
 * and the count of changed signals. A restart is played by building a new provider over the same
 * fakes and calling load() again, since load() is what brings stored state in. The disk test uses
 * a FileSecretStore instead, because it is about what has reached the file.
 */
#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeUserVerifier.h"
#include "fakes/MemorySecretStore.h"
#include "fakes/TaskRunner.h"
#include "lock/LockProvider.h"
#include "lock/PinHash.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvex;
using State = AppLifecycle::State;

namespace {

// Sets the PIN and waits until it is stored; its answer.
bool setPinNow(LockProvider& lock, const QString& pin)
{
    // A run that ends without an answer counts as false, so callers see it as a PIN that was not
    // set.
    return test::run(lock.setPin(pin)).value.value_or(false);
}

// The lock with every outside part faked; `prefs` keeps its values in memory.
struct LockProviderFixture {
    // The order of these members matters: `lock` is declared last, so it is destroyed first, while
    // the parts it was built with still exist.
    PreferenceStore prefs;
    test::MemorySecretStore secrets;
    test::FakeUserVerifier verifier;
    test::FakeAppLifecycle lifecycle;
    test::FakeClock clock;
    std::unique_ptr<LockProvider> lock;

    // With no path given the preferences have no file behind them; a test that needs a failing
    // write passes a path.
    explicit LockProviderFixture(const QString& prefsPath = {}) : prefs(prefsPath) { rebuild(); }
    // The new provider is made before the old one is destroyed, and it gets the same stores and
    // clock, so stored values carry over but in-memory state does not. It is not loaded yet: the
    // test calls load() when it wants the stored PIN and settings read.
    void rebuild() { lock = std::make_unique<LockProvider>(prefs, secrets, verifier, lifecycle, clock); }
    // A loaded lock with `pin` set and the app unlocked.
    void withPin(const QString& pin = QStringLiteral("2580"))
    {
        // load() comes first, as in the app's start. A failing QVERIFY here returns from this
        // helper only; the calling test runs on, though it is already marked as failed.
        lock->load();
        QVERIFY(setPinNow(*lock, pin));
    }
    // One whole trip away and back. The clock moves between the two states, so `seconds` is
    // exactly the time the provider sees as the absence; 0 gives a departure and return at the
    // same instant.
    void leaveFor(qint64 seconds)
    {
        lifecycle.send(State::Inactive);
        clock.advance(seconds * 1000);
        lifecycle.send(State::Resumed);
    }
};

// Computes the expected digest independently of the code in PinHash.h, as lower-case hex, so a
// change in the stored format shows up here.
QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name, which runs once per
// row. Tests share no state, because each one makes its own fixture or stores.
class LockProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rule is four to six ASCII digits. The rows around the limits have 3, 4, 6 and 7 digits;
    // most of the others have an allowed length, so it has to be the check of the characters that
    // turns them down.
    void pinRule_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four digits") << "1234" << true;
        QTest::newRow("six digits, leading zeros") << "000042" << true;
        QTest::newRow("three digits") << "123" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a letter") << "12a4" << false;
        QTest::newRow("a space") << "12 34" << false;
        QTest::newRow("a sign") << "-1234" << false;
        // These digits count as digits in Unicode, so a test such as QChar::isDigit would let them
        // through. The rule has to compare with '0' to '9'.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١٢٣٤") << false;
        QTest::newRow("Persian digits") << QString::fromUtf8("۱۲۳۴") << false;
        QTest::newRow("full-width digits") << QString::fromUtf8("１２３４") << false;
        // The last character takes two UTF-16 units, so the string has size 5 and passes a length
        // check; its surrogates must fail the digit check.
        QTest::newRow("digit outside the BMP") << QString::fromUtf8("123𝟘") << false;
    }
    // Checks the rule twice: on validPinFormat alone and through setPin, which must refuse the
    // same strings without notifying or writing anything.
    void pinRule()
    {
        QFETCH(QString, pin);
        QFETCH(bool, valid);
        QCOMPARE(validPinFormat(pin), valid);

        LockProviderFixture rig;
        rig.lock->load();
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        QCOMPARE(setPinNow(*rig.lock, pin), valid);
        QCOMPARE(rig.lock->hasPin(), valid);
        QCOMPARE(changed.count(), valid ? 1 : 0);
        if (!valid)
            QVERIFY(rig.secrets.values.empty());
    }

    void storedSaltAndDigest()
    {
        LockProviderFixture rig;
        rig.withPin(QStringLiteral("0420"));
        // load() reads the digest, the count of wrong PINs and the end of a wait. Setting the PIN
        // then reads the old salt before overwriting it, which is what allows it to be put back if
        // the digest cannot be written. The digest goes last, since its presence is what makes a
        // PIN count as set.
        QCOMPARE(rig.secrets.log, QStringList({"read:lock_pin_hash", "read:lock_pin_failures", "read:lock_pin_wait_until",
                                               "read:lock_pin_salt", "write:lock_pin_salt", "write:lock_pin_hash"}));
        const QString salt = rig.secrets.values.at("lock_pin_salt");
        const QString digest = rig.secrets.values.at("lock_pin_hash");
        // Base64url with padding of 16 bytes.
        QVERIFY2(QRegularExpression("^[A-Za-z0-9_-]{22}==$").match(salt).hasMatch(), qPrintable(salt));
        // 16 bytes are 128 bits, which need 22 characters of six bits each; two padding signs fill
        // up the last group of four.
        QCOMPARE(QByteArray::fromBase64(salt.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
        // The hash runs over the salt's Base64 text, a colon and the PIN, not over the 16 decoded
        // bytes. Changing this would make PINs already stored impossible to enter.
        QCOMPARE(digest, sha256Hex(salt + ":0420"));
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(digest).hasMatch());
        QVERIFY(!digest.contains("0420") && !salt.contains("0420"));

        // Setting the PIN again draws a new salt.
        QVERIFY(setPinNow(*rig.lock, QStringLiteral("0420")));
        // The same PIN must not give the same digest twice, and the new digest has to belong to
        // the new salt.
        QVERIFY(rig.secrets.values.at("lock_pin_salt") != salt);
        QCOMPARE(rig.secrets.values.at("lock_pin_hash"), sha256Hex(rig.secrets.values.at("lock_pin_salt") + ":0420"));
    }

    void loadLocksWhenAPinIsStored_data()
    {
        QTest::addColumn<std::optional<QString>>("digest");
        QTest::addColumn<bool>("hasPin");
        QTest::newRow("digest stored") << std::optional<QString>(sha256Hex("s:1234")) << true;
        // A value that is present but empty is treated like a missing one: no PIN, and no lock at
        // start.
        QTest::newRow("empty digest") << std::optional<QString>(QString()) << false;
        QTest::newRow("no digest") << std::optional<QString>() << false;
    }
    void loadLocksWhenAPinIsStored()
    {
        QFETCH(std::optional<QString>, digest);
        QFETCH(bool, hasPin);
        LockProviderFixture rig;
        if (digest)
            rig.secrets.values["lock_pin_hash"] = *digest;
        // The salt is there in all rows, so the digest alone decides whether a PIN counts as set.
        rig.secrets.values["lock_pin_salt"] = "s";
        // Every policy starts locked, even the one that never re-locks.
        rig.prefs.setString("lock_policy", "startup");
        QVERIFY(!rig.lock->loaded());
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        rig.lock->load();
        QVERIFY(rig.lock->loaded());
        QCOMPARE(rig.lock->hasPin(), hasPin);
        QCOMPARE(rig.lock->locked(), hasPin);
        // Loading notifies once, also when no PIN is found, so that listeners can move on from the
        // state before loading.
        QCOMPARE(changed.count(), 1);
    }

    void lifecycleIsFollowedOnlyAfterLoad()
    {
        LockProviderFixture rig;
        rig.secrets.values["lock_pin_hash"] = sha256Hex("s:1234");
        rig.secrets.values["lock_pin_salt"] = "s";
        // The provider has not been loaded, so this departure must leave no trace, and load() must
        // not make up for it later.
        rig.lifecycle.send(State::Inactive);
        rig.lock->load();
        QVERIFY(!rig.lock->backgroundedAt());
        QVERIFY(rig.lock->tryUnlockWithPin("1234"));
        rig.lifecycle.send(State::Inactive);
        // The clock has not moved since the departure, so its present wall time is the moment that
        // must have been recorded.
        QCOMPARE(rig.lock->backgroundedAt(), std::optional<qint64>(rig.clock.wallMs()));
    }

    void storedPolicy_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<LockPolicy>("policy");
        QTest::newRow("immediate") << "immediate" << LockPolicy::Immediate;
        QTest::newRow("1m") << "1m" << LockPolicy::After1m;
        QTest::newRow("5m") << "5m" << LockPolicy::After5m;
        QTest::newRow("15m") << "15m" << LockPolicy::After15m;
        QTest::newRow("startup") << "startup" << LockPolicy::OnStartupOnly;
        // Matching is exact. Text that is not recognised falls back to Immediate, the strictest
        // policy, so a damaged setting locks sooner rather than later.
        QTest::newRow("other case") << "5M" << LockPolicy::Immediate;
        QTest::newRow("unknown") << "after5m" << LockPolicy::Immediate;
        QTest::newRow("empty") << "" << LockPolicy::Immediate;
        QTest::newRow("absent") << QString() << LockPolicy::Immediate;
    }
    void storedPolicy()
    {
        QFETCH(QString, stored);
        QFETCH(LockPolicy, policy);
        LockProviderFixture rig;
        // A null string stands for a key that was never written, so nothing is stored for that
        // row.
        if (!stored.isNull())
            rig.prefs.setString("lock_policy", stored);
        rig.lock->load();
        QCOMPARE(rig.lock->policy(), policy);
        // Each policy is stored under its own text and read back as itself.
        if (policy != LockPolicy::Immediate || stored == "immediate") {
            // Rows that fell back to Immediate are left out of this round trip: saving it would
            // write "immediate", not the unknown text that was read, such as "5M".
            QVERIFY(rig.lock->setPolicy(policy));
            QCOMPARE(*rig.prefs.getString("lock_policy"), stored);
        }
    }

    // The limit itself already locks: with After1m, 59 s away stays open and 60 s locks. Each
    // timed policy is tried one second before its limit and right on it.
    void relockTiming_data()
    {
        QTest::addColumn<LockPolicy>("policy");
        QTest::addColumn<qint64>("awaySeconds");
        QTest::addColumn<bool>("locks");
        QTest::newRow("immediate, a blink") << LockPolicy::Immediate << qint64(0) << true;
        QTest::newRow("1m, 59 s") << LockPolicy::After1m << qint64(59) << false;
        QTest::newRow("1m, 60 s") << LockPolicy::After1m << qint64(60) << true;
        QTest::newRow("5m, 299 s") << LockPolicy::After5m << qint64(299) << false;
        QTest::newRow("5m, 300 s") << LockPolicy::After5m << qint64(300) << true;
        QTest::newRow("15m, 899 s") << LockPolicy::After15m << qint64(899) << false;
        QTest::newRow("15m, 900 s") << LockPolicy::After15m << qint64(900) << true;
        QTest::newRow("startup only, a day") << LockPolicy::OnStartupOnly << qint64(86400) << false;
    }
    void relockTiming()
    {
        QFETCH(LockPolicy, policy);
        QFETCH(qint64, awaySeconds);
        QFETCH(bool, locks);
        LockProviderFixture rig;
        rig.withPin();
        rig.lock->setPolicy(policy);
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        rig.leaveFor(awaySeconds);
        QCOMPARE(rig.lock->locked(), locks);
        // Leaving and coming back do not notify by themselves; the one signal comes from locking.
        QCOMPARE(changed.count(), locks ? 1 : 0);
        // The departure time is cleared on return whether or not the app locked, so the next
        // absence is counted from its own start.
        QVERIFY(!rig.lock->backgroundedAt());
    }

    // Going from Inactive to Paused to Hidden is one absence. It lasts 200 s + 100 s = 300 s, just
    // the limit of After5m; if a later state restarted the count, only 100 s would be seen and the
    // app would stay open.
    void relockCountsFromTheFirstDeparture()
    {
        LockProviderFixture rig;
        rig.withPin();
        rig.lock->setPolicy(LockPolicy::After5m);
        rig.lifecycle.send(State::Inactive);
        const qint64 left = rig.clock.wallMs();
        rig.clock.advance(200'000);
        rig.lifecycle.send(State::Paused);
        rig.lifecycle.send(State::Hidden);
        QCOMPARE(rig.lock->backgroundedAt(), std::optional<qint64>(left));
        rig.clock.advance(100'000);
        rig.lifecycle.send(State::Resumed);
        QVERIFY(rig.lock->locked());
    }

    void relockSurvivesAClockSetBack()
    {
        // Five minutes pass, but the wall clock was set back an hour meanwhile.
        LockProviderFixture rig;
        rig.withPin();
        rig.lock->setPolicy(LockPolicy::After5m);
        rig.lifecycle.send(State::Inactive);
        rig.clock.advance(300'000);
        // The wall clock now reads 55 minutes before the departure, so a difference of wall times
        // would be negative. The absence must be measured with time that keeps running forward.
        rig.clock.advanceWall(-3'600'000);
        rig.lifecycle.send(State::Resumed);
        QVERIFY(rig.lock->locked());
    }

    void returnWhileLockedOnlyClears()
    {
        LockProviderFixture rig;
        rig.withPin();
        rig.lock->setPolicy(LockPolicy::OnStartupOnly);
        // lockNow() locks whatever the policy says; OnStartupOnly only rules out locking on
        // return.
        rig.lock->lockNow();
        QVERIFY(rig.lock->locked());
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        rig.lifecycle.send(State::Inactive);
        QVERIFY(rig.lock->backgroundedAt());
        // This sends a second Inactive before Resumed. The app is already locked, so the return
        // has nothing to lock: it drops the departure time and sends no signal.
        rig.leaveFor(3600);
        QVERIFY(rig.lock->locked());
        QVERIFY(!rig.lock->backgroundedAt());
        QCOMPARE(changed.count(), 0);
    }

    // Without a PIN there would be no way to unlock again, so neither lockNow() nor a return may
    // lock, and a departure is not even recorded.
    void withoutAPinNothingLocks()
    {
        LockProviderFixture rig;
        rig.lock->load();
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        rig.lock->lockNow();
        rig.leaveFor(0);
        rig.lifecycle.send(State::Inactive);
        QVERIFY(!rig.lock->backgroundedAt());
        // With no PIN set there is nothing to compare, so any attempt is answered with true and is
        // not counted.
        QVERIFY(rig.lock->tryUnlockWithPin("0000"));
        QCOMPARE(changed.count(), 0);
        rig.lock->setBiometricEnabled(true);
        // Turning the setting on notifies, so the spy is emptied to count just what the biometric
        // attempt does.
        changed.clear();
        // Even with the setting on, no PIN means a plain false, and the user is not prompted.
        QVERIFY(!QCoro::waitFor(rig.lock->tryUnlockWithBiometric("Unlock Tarvex")));
        QVERIFY(rig.verifier.reasons.isEmpty());
        QVERIFY(!rig.lock->locked());
        QCOMPARE(changed.count(), 0);
    }

    void unlockWithPin_data()
    {
        QTest::addColumn<QString>("attempt");
        QTest::addColumn<QString>("dropKey");
        QTest::addColumn<bool>("unlocks");
        QTest::newRow("right PIN") << "135790" << "" << true;
        // The right PIN has six digits, so a matching beginning must not be enough.
        QTest::newRow("its first four digits") << "1357" << "" << false;
        QTest::newRow("wrong PIN") << "135791" << "" << false;
        QTest::newRow("salt missing") << "135790" << "lock_pin_salt" << false;
        QTest::newRow("digest missing") << "135790" << "lock_pin_hash" << false;
    }
    void unlockWithPin()
    {
        QFETCH(QString, attempt);
        QFETCH(QString, dropKey);
        QFETCH(bool, unlocks);
        LockProviderFixture rig;
        rig.withPin("135790");
        rig.lifecycle.send(State::Inactive);
        rig.lock->lockNow();
        // The values vanish after the provider was loaded: it still holds that a PIN is set, but
        // the attempt reads the salt and digest from the store. If either is missing the app stays
        // locked.
        rig.secrets.values.erase(dropKey);
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        QCOMPARE(rig.lock->tryUnlockWithPin(attempt), unlocks);
        QCOMPARE(rig.lock->locked(), !unlocks);
        // A wrong PIN is counted (and notified); without a salt or a digest
        // nothing is checked.
        QCOMPARE(changed.count(), unlocks || dropKey.isEmpty() ? 1 : 0);
        // The conditional operator binds last, so this is 1 just for a wrong PIN checked against
        // complete stored values.
        QCOMPARE(rig.lock->failedPinAttempts(), !unlocks && dropKey.isEmpty() ? 1 : 0);
    }

    void pinSurvivesARestart()
    {
        LockProviderFixture rig;
        rig.withPin("4711");
        // Only the secrets store links the two providers, so the PIN has to work from the stored
        // salt and digest alone.
        rig.rebuild();
        rig.lock->load();
        QVERIFY(rig.lock->locked());
        QVERIFY(!rig.lock->tryUnlockWithPin("4712"));
        QVERIFY(rig.lock->tryUnlockWithPin("4711"));
        QVERIFY(!rig.lock->locked());
    }

    void failedPinWritesKeepTheOldPin_data()
    {
        QTest::addColumn<QString>("failingKey");
        QTest::newRow("salt not stored") << "lock_pin_salt";
        QTest::newRow("digest not stored") << "lock_pin_hash";
    }
    // The old PIN must still open the lock whichever of the two writes fails.
    void failedPinWritesKeepTheOldPin()
    {
        QFETCH(QString, failingKey);
        LockProviderFixture rig;
        rig.withPin("1111");
        rig.lock->lockNow();
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        // If the digest fails, the new salt has already been written. The old digest matches only
        // the old salt, so setPin must put that back or "1111" would be refused below.
        rig.secrets.failingKeys = {failingKey};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be stored"));
        QVERIFY(!setPinNow(*rig.lock, "2222"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(rig.lock->locked());
        rig.secrets.failingKeys.clear();
        QVERIFY(!rig.lock->tryUnlockWithPin("2222"));
        QVERIFY(rig.lock->tryUnlockWithPin("1111"));
    }

    void biometricUnlock_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("unlocks");
        QTest::newRow("verified") << true << true << false << true;
        QTest::newRow("refused") << true << false << false << false;
        // The verifier is set to approve, so the exception alone makes this row fail; an error
        // while prompting counts as a refusal.
        QTest::newRow("prompt fails") << true << true << true << false;
        // Approval is waiting here too, so it is the setting that keeps the lock closed.
        QTest::newRow("biometric unlock off") << false << true << false << false;
    }
    void biometricUnlock()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, verified);
        QFETCH(bool, throws);
        QFETCH(bool, unlocks);
        LockProviderFixture rig;
        rig.withPin();
        rig.lock->setBiometricEnabled(enabled);
        rig.lock->lockNow();
        rig.verifier.verified = verified;
        rig.verifier.throwOnVerify = throws;
        if (throws)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("user verification failed"));
        QCOMPARE(QCoro::waitFor(rig.lock->tryUnlockWithBiometric("Unlock Tarvex")), unlocks);
        QCOMPARE(rig.lock->locked(), !unlocks);
        // The reason text reaches the prompt unchanged, and with the setting off no prompt appears
        // at all.
        QCOMPARE(rig.verifier.reasons, enabled ? QStringList{"Unlock Tarvex"} : QStringList{});
    }

    // The check before a connect shares the verifier with unlocking but not its effects: approval,
    // refusal and failure all leave the lock as it was and send no signal.
    void connectVerificationChangesNothing()
    {
        LockProviderFixture rig;
        rig.lock->load();
        // No PIN, biometric unlock off: the check before a connect still asks.
        QVERIFY(QCoro::waitFor(rig.lock->authenticateForConnect("Authenticate to connect Tarvex VPN")));
        QCOMPARE(rig.verifier.reasons, QStringList{"Authenticate to connect Tarvex VPN"});
        rig.withPin();
        rig.lock->lockNow();
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        QVERIFY(QCoro::waitFor(rig.lock->authenticateForConnect("r")));
        QVERIFY(rig.lock->locked());
        rig.verifier.verified = false;
        QVERIFY(!QCoro::waitFor(rig.lock->authenticateForConnect("r")));
        rig.verifier.throwOnVerify = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("user verification failed"));
        QVERIFY(!QCoro::waitFor(rig.lock->authenticateForConnect("r")));
        QCOMPARE(changed.count(), 0);
    }

    // All three answers are needed: the device supports it, it can be checked, and at least one
    // kind is enrolled. An empty optional stands for a query that failed and counts as a no. Each
    // failing row spoils one answer and leaves the other two good.
    void biometricAvailability_data()
    {
        using Kinds = std::optional<QList<BiometricKind>>;
        QTest::addColumn<std::optional<bool>>("supported");
        QTest::addColumn<std::optional<bool>>("canCheck");
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<bool>("available");
        const Kinds face = QList<BiometricKind>{BiometricKind::Face};
        QTest::newRow("all there") << std::optional<bool>(true) << std::optional<bool>(true) << face << true;
        QTest::newRow("device unsupported") << std::optional<bool>(false) << std::optional<bool>(true) << face << false;
        QTest::newRow("cannot check") << std::optional<bool>(true) << std::optional<bool>(false) << face << false;
        QTest::newRow("nothing enrolled") << std::optional<bool>(true) << std::optional<bool>(true)
                                          << Kinds(QList<BiometricKind>{}) << false;
        QTest::newRow("support query fails") << std::optional<bool>() << std::optional<bool>(true) << face << false;
        QTest::newRow("enrolment query fails") << std::optional<bool>(true) << std::optional<bool>(true) << Kinds()
                                               << false;
    }
    void biometricAvailability()
    {
        QFETCH(std::optional<bool>, supported);
        QFETCH(std::optional<bool>, canCheck);
        QFETCH(std::optional<QList<BiometricKind>>, kinds);
        QFETCH(bool, available);
        LockProviderFixture rig;
        rig.verifier.supported = supported;
        rig.verifier.canCheck = canCheck;
        rig.verifier.kinds = kinds;
        QCOMPARE(QCoro::waitFor(rig.lock->biometricAvailable()), available);
    }

    void settersWriteBeforeTheyNotify()
    {
        LockProviderFixture rig;
        rig.lock->load();
        QStringList seen;
        // The slot reads the preferences while the signal is being sent. A setter that notified
        // first would show its old value here, and a screen reading at that moment would show it
        // too.
        connect(rig.lock.get(), &LockProvider::changed, this, [&] {
            seen << QString("%1/%2/%3")
                        .arg(rig.prefs.getBool("lock_biometric_enabled").value_or(false))
                        .arg(rig.prefs.getBool("lock_require_biometric_on_connect").value_or(false))
                        .arg(rig.prefs.getString("lock_policy").value_or("-"));
        });
        QVERIFY(rig.lock->setBiometricEnabled(true));
        QVERIFY(rig.lock->setRequireBiometricOnConnect(true));
        QVERIFY(rig.lock->setPolicy(LockPolicy::After15m));
        // Each entry differs from the one before in one place; "-" marks a policy that has not
        // been written yet.
        QCOMPARE(seen, QStringList({"1/0/-", "1/1/-", "1/1/15m"}));
        rig.rebuild();
        rig.lock->load();
        QVERIFY(rig.lock->biometricEnabled());
        QVERIFY(rig.lock->requireBiometricOnConnect());
        QCOMPARE(rig.lock->policy(), LockPolicy::After15m);
    }

    void aFailedPreferenceWriteIsReported()
    {
        // The folder of the preference file cannot be made: a file is in its way.
        QTemporaryDir dir;
        QFile inTheWay(dir.filePath("file"));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        LockProviderFixture rig(dir.filePath("file/tarvex/preferences.json"));
        rig.lock->load();
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        // The file is written later: once a write has failed, the next change says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("preferences: cannot open for writing"));
        rig.lock->setPolicy(LockPolicy::After5m);
        // Flushing forces the postponed write now, so its failure is known before the next change
        // instead of at some later time.
        QVERIFY(!rig.prefs.flush());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("preferences: cannot open for writing"));
        QVERIFY(!rig.lock->setPolicy(LockPolicy::After1m));
        QVERIFY(!rig.prefs.flush());
        // The choice still holds for this run, and the screens hear of it.
        QCOMPARE(rig.lock->policy(), LockPolicy::After1m);
        // Both changes notify, also the one that returned false, because the policy in use changed
        // each time.
        QCOMPARE(changed.count(), 2);
    }

    void resetKeepsPolicyAndConnectCheck()
    {
        LockProviderFixture rig;
        rig.withPin();
        rig.lock->setBiometricEnabled(true);
        rig.lock->setRequireBiometricOnConnect(true);
        rig.lock->setPolicy(LockPolicy::After5m);
        rig.lock->lockNow();
        // Emptied so that the log compared below holds the calls of reset() alone.
        rig.secrets.log.clear();
        QSignalSpy changed(rig.lock.get(), &LockProvider::changed);
        QVERIFY(rig.lock->reset());
        // The digest is removed first: once it is gone there is no PIN, even if a later removal
        // fails.
        QCOMPARE(rig.secrets.log, QStringList({"remove:lock_pin_hash", "remove:lock_pin_salt", "remove:lock_pin_failures",
                                               "remove:lock_pin_wait_until"}));
        QVERIFY(rig.secrets.values.empty());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!rig.lock->hasPin());
        QVERIFY(!rig.lock->locked());
        QVERIFY(!rig.lock->biometricEnabled());
        // Biometric unlock is written as false rather than left alone, so it does not come back on
        // when a new PIN is set.
        QCOMPARE(rig.prefs.getBool("lock_biometric_enabled"), std::optional<bool>(false));
        QCOMPARE(rig.lock->policy(), LockPolicy::After5m);
        QVERIFY(rig.lock->requireBiometricOnConnect());
        rig.rebuild();
        rig.lock->load();
        QVERIFY(!rig.lock->hasPin());
        QCOMPARE(rig.lock->policy(), LockPolicy::After5m);
        QVERIFY(rig.lock->requireBiometricOnConnect());
    }

    // The digest decides what a failed reset leaves behind. Both cases answer false, but only the
    // one that keeps the digest keeps the PIN.
    void resetFailures()
    {
        LockProviderFixture rig;
        rig.withPin("8642");
        rig.lock->lockNow();
        // The digest stays: so do the PIN and the lock.
        rig.secrets.failingKeys = {"lock_pin_hash"};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("digest could not be removed"));
        QVERIFY(!rig.lock->reset());
        QVERIFY(rig.lock->hasPin());
        QVERIFY(rig.lock->locked());
        // The digest is gone but the salt stays: the PIN is gone all the same.
        rig.secrets.failingKeys = {"lock_pin_salt"};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("salt could not be removed"));
        QVERIFY(!rig.lock->reset());
        QVERIFY(!rig.lock->hasPin());
        QVERIFY(!rig.lock->locked());
    }

    // After five wrong PINs in a row each try waits: 30 s, then twice as
    // long with each further wrong PIN, up to 15 minutes. While a wait runs
    // no PIN is checked (the right one neither) and nothing is counted.
    void wrongPinsMakeTheNextTryWait_data()
    {
        // From the fifth on, the wait is 30 s doubled once for each further wrong PIN: 9 wrong
        // give 30 × 16 = 480 s. 10 wrong would give 960 s and are cut to 900.
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("waitSeconds");
        QTest::newRow("4 wrong") << 4 << 0;
        QTest::newRow("5 wrong") << 5 << 30;
        QTest::newRow("6 wrong") << 6 << 60;
        QTest::newRow("7 wrong") << 7 << 120;
        QTest::newRow("9 wrong") << 9 << 480;
        QTest::newRow("10 wrong") << 10 << 900;
        QTest::newRow("12 wrong") << 12 << 900;
    }
    void wrongPinsMakeTheNextTryWait()
    {
        QFETCH(int, wrong);
        QFETCH(int, waitSeconds);
        LockProviderFixture rig;
        rig.withPin("2580");
        rig.lock->lockNow();
        for (int i = 0; i < wrong; ++i) {
            // Each running wait is passed first, since a try made during it would not be counted;
            // before the fifth wrong PIN this advances by 0.
            rig.clock.advance(rig.lock->pinWaitLeftMs());
            QVERIFY(!rig.lock->tryUnlockWithPin(QString::number(1000 + i)));
        }
        QCOMPARE(rig.lock->failedPinAttempts(), wrong);
        QCOMPARE(rig.lock->pinWaitLeftMs(), qint64(waitSeconds) * 1000);
        QCOMPARE(rig.lock->pinWaiting(), waitSeconds > 0);
        if (waitSeconds == 0) {
            QVERIFY(rig.lock->tryUnlockWithPin("2580"));
            QCOMPARE(rig.lock->failedPinAttempts(), 0);
            return;
        }
        QVERIFY(!rig.lock->tryUnlockWithPin("2580"));
        QVERIFY(!rig.lock->tryUnlockWithPin("0000"));
        QVERIFY(rig.lock->locked());
        QCOMPARE(rig.lock->failedPinAttempts(), wrong);

        // A restart keeps the count and what is left of the wait.
        rig.clock.advance(10'000);
        rig.rebuild();
        rig.lock->load();
        QCOMPARE(rig.lock->failedPinAttempts(), wrong);
        // For 5 wrong PINs, 20 of the 30 s are left. The new provider can know that only from what
        // was stored.
        QCOMPARE(rig.lock->pinWaitLeftMs(), qint64(waitSeconds - 10) * 1000);
        // A clock set back a day neither lengthens the wait beyond its whole
        // nor ends it.
        rig.clock.setWall(rig.clock.wallMs() - 24 * 3600 * 1000);
        rig.rebuild();
        rig.lock->load();
        QCOMPARE(rig.lock->pinWaitLeftMs(), qint64(waitSeconds) * 1000);
        // One millisecond before the end the right PIN is still refused; the millisecond added
        // further down makes it work.
        rig.clock.advance(rig.lock->pinWaitLeftMs() - 1);
        QVERIFY(!rig.lock->tryUnlockWithPin("2580"));

        // Once it is over the right PIN unlocks and the count starts again,
        // also after the next restart.
        rig.clock.advance(1);
        QVERIFY(rig.lock->tryUnlockWithPin("2580"));
        QCOMPARE(rig.lock->failedPinAttempts(), 0);
        // Both keys are removed from the store, not just reset in memory; otherwise a restart
        // would bring the old count or wait back.
        QVERIFY(!rig.secrets.stored("lock_pin_failures"));
        QVERIFY(!rig.secrets.stored("lock_pin_wait_until"));
        rig.rebuild();
        rig.lock->load();
        QCOMPARE(rig.lock->failedPinAttempts(), 0);
        QVERIFY(!rig.lock->pinWaiting());
    }

    // The lock screen checks from the fourth digit on: one wrong entry typed
    // on to six digits is one wrong PIN, a new entry another; a whole PIN
    // given at once (the prompt's) is an entry of its own.
    void anEntryTypedOnCountsOnce()
    {
        LockProviderFixture rig;
        rig.withPin("246801");
        rig.lock->lockNow();
        for (const char* candidate : {"1357", "13579", "135799"})
            QVERIFY(!rig.lock->checkPinEntry(QString::fromLatin1(candidate)));
        // "13579" and "135799" continue "1357", so the three checks are one wrong entry.
        QCOMPARE(rig.lock->failedPinAttempts(), 1);
        for (const char* candidate : {"1358", "2468", "24680"})
            QVERIFY(!rig.lock->checkPinEntry(QString::fromLatin1(candidate)));
        // "1358" and "2468" each begin a new entry, and "24680" continues the second. Even the
        // beginning of the right PIN counts as wrong while it is incomplete.
        QCOMPARE(rig.lock->failedPinAttempts(), 3);
        QVERIFY(!rig.lock->tryUnlockWithPin("246800"));
        // "246800" continues "24680" by its text, but it was given whole through tryUnlockWithPin,
        // so it is counted separately.
        QCOMPARE(rig.lock->failedPinAttempts(), 4);
        QVERIFY(!rig.lock->checkPinEntry("2468"));
        QVERIFY(rig.lock->checkPinEntry("24680") == false);
        QCOMPARE(rig.lock->failedPinAttempts(), 5);
        // The wait that the fifth earned has not begun while it is typed on.
        QVERIFY(!rig.lock->pinWaiting());
        // Had the wait begun at "2468", the fifth wrong entry, the user could not finish typing
        // the right PIN. Success clears the count it ran up on the way.
        QVERIFY(rig.lock->checkPinEntry("246801"));
        QCOMPARE(rig.lock->failedPinAttempts(), 0);
    }

    // Setting the PIN answers once the salt and the digest are on disk: a
    // store that writes behind and cannot write its file makes it fail, and
    // no PIN is set; one that can has both in its file when it answers.
    void setPinWaitsForTheDisk_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("the file cannot be written") << false;
        QTest::newRow("the file is written") << true;
    }
    void setPinWaitsForTheDisk()
    {
        QFETCH(bool, writable);
        QTemporaryDir dir;
        // /dev/null is not a directory, so no folder can be made below it and the file cannot be
        // opened.
        const QString file = writable ? dir.filePath("support/secrets.bin") : QStringLiteral("/dev/null/t/secrets.bin");
        PreferenceStore prefs;
        test::FakeUserVerifier verifier;
        test::FakeAppLifecycle lifecycle;
        test::FakeClock clock;
        // With background writes, a write accepted by the store may not be on disk yet, so setPin
        // has to wait for the file itself.
        auto secrets = std::make_unique<FileSecretStore>(file, makePlatformCipher(dir.filePath("config")),
                                                         FileSecretStore::Writes::Background);
        LockProvider lock(prefs, *secrets, verifier, lifecycle, clock);
        lock.load();
        if (!writable)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("secret store: cannot open for writing"));
        QCOMPARE(setPinNow(lock, "1234"), writable);
        QCOMPARE(lock.hasPin(), writable);
        if (!writable)
            return;
        // Read from the file by another store, before anything is flushed.
        FileSecretStore onDisk(file, makePlatformCipher(dir.filePath("config")));
        QVERIFY(onDisk.read("lock_pin_hash"));
        QVERIFY(onDisk.read("lock_pin_salt"));

        // Turning the lock off answers once the digest is gone from the file.
        QVERIFY(test::run(lock.removePin()).value.value_or(false));
        QVERIFY(!lock.hasPin());
        // Opened anew, so the answer comes from the file as it is now and not from anything
        // `onDisk` read earlier.
        FileSecretStore afterwards(file, makePlatformCipher(dir.filePath("config")));
        QVERIFY(!afterwards.read("lock_pin_hash"));
    }

    // A lock-off whose digest cannot be removed fails and leaves the PIN.
    void aFailedLockOffKeepsThePin()
    {
        LockProviderFixture rig;
        rig.withPin("8642");
        rig.secrets.failingKeys = {"lock_pin_hash"};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("digest could not be removed"));
        // The default is true here, so a run that ends without an answer fails the test instead of
        // passing as the expected false.
        QVERIFY(!test::run(rig.lock->removePin()).value.value_or(true));
        QVERIFY(rig.lock->hasPin());
        rig.secrets.failingKeys.clear();
        // The failed try must leave things so that a second one can succeed, and that one also
        // takes the salt away.
        QVERIFY(test::run(rig.lock->removePin()).value.value_or(false));
        QVERIFY(!rig.lock->hasPin());
        QVERIFY(rig.secrets.values.empty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(LockProviderTest)
#include "LockProviderTest.moc"
