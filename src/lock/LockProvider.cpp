/*
 * Keeps the app lock: whether a PIN is set, whether the app is locked, and how long wrong PINs
 * delay the next try. load() must run first; it reads the stored state, locks if a PIN exists and
 * starts listening to the app's lifecycle. From then on onLifecycle() measures absences and locks
 * by the policy, while a matching PIN or a user verification goes through clearFailures() and
 * unlock(). Waits run on the monotonic clock in memory and are stored as wall-clock deadlines to
 * outlast a restart. The coroutines may outlive this object, so they check a QPointer before
 * touching members after a wait.
 */
#include "lock/LockProvider.h"

#include "lock/Log.h"
#include "lock/PinHash.h"

#include "core/Clock.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "platform/UserVerifier.h"

#include <QCoroFuture>
#include <QPointer>

#include <algorithm>

#include <chrono>
#include <exception>

namespace tarvex {

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }

// A missing text and one that is not a number both give none.
std::optional<qint64> storedNumber(SecretStore& secrets, const char* k)
{
    const std::optional<QString> text = secrets.read(key(k));
    bool ok = false;
    const qint64 value = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace

// Doubles the wait with each failure past the free ones. With freeAttempts 5, firstWait 30 s and
// longestWait 300 s, 4 failures give 0, 5 give 30 s, 6 give 60 s, 8 give 240 s, and 9 reach 480 s
// and are cut to 300 s. The loop stops at the limit, so a huge count cannot overflow.
std::chrono::milliseconds PinWaits::after(int failures) const
{
    if (failures < freeAttempts)
        return std::chrono::milliseconds(0);
    std::chrono::milliseconds wait = firstWait;
    for (int i = freeAttempts; i < failures && wait < longestWait; ++i)
        wait *= 2;
    return std::min(wait, longestWait);
}

LockProvider::LockProvider(PreferenceStore& prefs, SecretStore& secrets, UserVerifier& verifier,
                           AppLifecycle& lifecycle, Clock& clock, QObject* parent, PinWaits waits)
    : QObject(parent), prefs_(prefs), secrets_(secrets), verifier_(verifier), lifecycle_(lifecycle), clock_(clock),
      waits_(waits)
{
}

void LockProvider::loadAttempts()
{
    // The clamp keeps a stored number within int and above zero before the cast.
    failures_ = int(std::clamp<qint64>(storedNumber(secrets_, kPinFailuresKey).value_or(0), 0, 1'000'000));
    waitUntilMono_.reset();
    const std::optional<qint64> until = storedNumber(secrets_, kPinWaitUntilKey);
    if (!until || failures_ < waits_.freeAttempts)
        return;
    // A wall clock set back would lengthen the wait without end, one set
    // forward would end it: what is left is at most the whole wait.
    const qint64 whole = waits_.after(failures_).count();
    // Take a 60,000 ms wait stored to end at 1,000,000, so begun at 940,000. At 970,000 there are
    // 30,000 left; at 1,000,000 it is over; at 900,000 the clock lies before the start and the
    // full 60,000 begin again.
    const qint64 left = std::min(*until - clock_.wallMs(), whole);
    const qint64 sinceStart = clock_.wallMs() - (*until - whole);
    if (sinceStart < 0) {
        // The clock went back past the wait's start: it starts again.
        waitUntilMono_ = clock_.monotonicMs() + whole;
        return;
    }
    if (left > 0)
        waitUntilMono_ = clock_.monotonicMs() + left;
}

qint64 LockProvider::pinWaitLeftMs() const
{
    if (!waitUntilMono_)
        return 0;
    return std::max<qint64>(0, *waitUntilMono_ - clock_.monotonicMs());
}

void LockProvider::storeAttempts()
{
    // Written behind: the answer "wrong" does not wait for the disk; the
    // store writes within moments and before the process ends.
    bool stored = true;
    // No failures are stored as absent keys, which loadAttempts() reads as zero. The store call
    // stands left of && so that it runs even after an earlier one failed.
    if (failures_ == 0) {
        stored = secrets_.remove(key(kPinFailuresKey)) && stored;
        stored = secrets_.remove(key(kPinWaitUntilKey)) && stored;
    } else {
        stored = secrets_.write(key(kPinFailuresKey), QString::number(failures_)) && stored;
        // The wait of an open entry has not begun; it is stored as if it
        // had, so that an entry left by quitting still waits after a restart.
        const qint64 left = entryOpen_ ? waits_.after(failures_).count() : pinWaitLeftMs();
        if (left > 0)
            stored = secrets_.write(key(kPinWaitUntilKey), QString::number(clock_.wallMs() + left)) && stored;
    }
    if (!stored)
        qCWarning(lcLock) << "the count of wrong PINs could not be stored";
}

void LockProvider::countFailure()
{
    ++failures_;
    // While an entry is open its wait is put off until endPinEntry(); otherwise it starts now.
    if (!entryOpen_)
        startEarnedWait();
    storeAttempts();
    Q_EMIT changed();
}

void LockProvider::startEarnedWait()
{
    const auto wait = waits_.after(failures_);
    if (wait.count() <= 0)
        return;
    waitUntilMono_ = clock_.monotonicMs() + wait.count();
    qCInfo(lcLock) << "wrong PIN" << failures_ << "times in a row; next try in" << wait.count() / 1000 << "s";
}

// Closes the entry that checkPinEntry() opened and starts the wait it earned. Does nothing when
// none is open, so callers need not ask first.
void LockProvider::endPinEntry()
{
    if (!entryOpen_)
        return;
    entryOpen_ = false;
    entryLast_.clear();
    startEarnedWait();
    // Needs entryOpen_ already false: the deadline stored while the entry was open is replaced by
    // one that counts from now.
    storeAttempts();
    Q_EMIT changed();
}

// Emits nothing itself; the callers emit changed() afterwards. The early return spares the store
// when there is nothing to clear.
void LockProvider::clearFailures()
{
    entryOpen_ = false;
    entryLast_.clear();
    if (failures_ == 0 && !waitUntilMono_)
        return;
    failures_ = 0;
    waitUntilMono_.reset();
    storeAttempts();
}

void LockProvider::clearedPin()
{
    // Without a PIN there is nothing to count; a new PIN starts afresh.
    entryOpen_ = false;
    entryLast_.clear();
    failures_ = 0;
    waitUntilMono_.reset();
}

// Clears memory only. The callers remove the stored values first and emit changed() after.
void LockProvider::forgetPin()
{
    clearedPin();
    hasPin_ = false;
    biometricEnabled_ = false;
    locked_ = false;
    backgroundedAt_.reset();
    backgroundedAtMono_.reset();
}

void LockProvider::load()
{
    biometricEnabled_ = prefs_.getBool(key(kBiometricEnabledKey)).value_or(false);
    requireBiometricOnConnect_ = prefs_.getBool(key(kRequireBiometricOnConnectKey)).value_or(false);
    policy_ = lockPolicyFromKey(prefs_.getString(key(kPolicyKey)));
    const std::optional<QString> digest = secrets_.read(key(kPinHashKey));
    hasPin_ = digest && !digest->isEmpty();
    // A start locks whenever a PIN exists, under every policy.
    locked_ = hasPin_;
    loadAttempts();
    loaded_ = true;
    Q_EMIT changed();
    // load() may run again; a second connection would handle each state change twice.
    if (!listening_) {
        listening_ = true;
        connect(&lifecycle_, &AppLifecycle::stateChanged, this, &LockProvider::onLifecycle);
    }
}

QCoro::Task<bool> LockProvider::setPin(QString pin)
{
    if (!validPinFormat(pin))
        co_return false;
    QPointer<LockProvider> self(this);
    // Taken before the first wait, because secrets_ cannot be reached once this object is gone.
    // The store itself has to outlive the coroutine.
    SecretStore& secrets = secrets_;
    const std::optional<QString> previousSalt = secrets.read(key(kPinSaltKey));
    const QString salt = newPinSalt();
    const QString digest = hashPin(pin, salt);
    // Both are on disk before the answer: "App lock enabled" and "PIN
    // updated" are true when shown, and a failure reaches the caller.
    const bool saltStored = co_await secrets.writeDurably(key(kPinSaltKey), salt);
    if (!saltStored) {
        qCWarning(lcLock) << "the PIN salt could not be stored";
        co_return false;
    }
    const bool digestStored = co_await secrets.writeDurably(key(kPinHashKey), digest);
    if (!digestStored) {
        // Put the old salt back so that a PIN stored before still matches.
        const bool restored = previousSalt ? secrets.write(key(kPinSaltKey), *previousSalt)
                                           : secrets.remove(key(kPinSaltKey));
        qCWarning(lcLock) << "the PIN digest could not be stored; previous salt restored:" << restored;
        co_return false;
    }
    // The PIN is stored, so the answer is still true; there is just no object left to update.
    if (!self)
        co_return true;
    hasPin_ = true;
    locked_ = false;
    clearFailures();
    Q_EMIT changed();
    co_return true;
}

// None means that the digest or the salt is missing. Callers then refuse the PIN without counting
// a failure.
std::optional<bool> LockProvider::matchesPin(const QString& pin) const
{
    const std::optional<QString> digest = secrets_.read(key(kPinHashKey));
    const std::optional<QString> salt = secrets_.read(key(kPinSaltKey));
    if (!digest || !salt)
        return std::nullopt;
    return constantTimeEquals(hashPin(pin, *salt).toLatin1(), digest->toUtf8());
}

bool LockProvider::tryUnlockWithPin(const QString& pin)
{
    if (!hasPin_)
        return true;
    // Comes before the check for a wait, so that a wait earned by an open entry already holds for
    // this try. During a wait even the right PIN is refused.
    endPinEntry();
    if (pinWaiting())
        return false;
    const std::optional<bool> matched = matchesPin(pin);
    if (!matched)
        return false;
    if (!*matched) {
        countFailure();
        return false;
    }
    // Before unlock(), whose changed() then finds the failures already cleared.
    clearFailures();
    unlock();
    return true;
}

// Checks digits while they are being typed and counts one failure for each entry, not for each
// digit. If "1234" is wrong, it opens an entry and counts once; "12345" and "123456" extend it
// without counting. "123", "9" or "1234" again does not extend it, so the entry ends and its wait,
// if any, begins.
bool LockProvider::checkPinEntry(const QString& digits)
{
    if (!hasPin_)
        return true;
    const bool continues = entryOpen_ && digits.size() > entryLast_.size() && digits.startsWith(entryLast_);
    if (!continues)
        endPinEntry();
    // An open entry may go on, since its wait has not started yet.
    if (!entryOpen_ && pinWaiting())
        return false;
    const std::optional<bool> matched = matchesPin(digits);
    if (!matched)
        return false;
    if (*matched) {
        clearFailures();
        unlock();
        return true;
    }
    entryLast_ = digits;
    if (entryOpen_)
        return false;
    // Set before countFailure(), which would otherwise start the wait in the middle of typing.
    entryOpen_ = true;
    countFailure();
    return false;
}

QCoro::Task<bool> LockProvider::verifyUser(QString reason)
{
    try {
        // Awaited inside the try, so that an exception thrown during the verification is caught
        // here and becomes a plain false.
        co_return co_await verifier_.verify(std::move(reason));
    } catch (const std::exception& e) {
        qCWarning(lcLock) << "user verification failed:" << e.what();
    } catch (...) {
        qCWarning(lcLock) << "user verification failed";
    }
    co_return false;
}

QCoro::Task<bool> LockProvider::tryUnlockWithBiometric(QString reason)
{
    if (!hasPin_ || !biometricEnabled_)
        co_return false;
    QPointer<LockProvider> self(this);
    const bool verified = co_await verifyUser(std::move(reason));
    if (!self || !verified)
        co_return false;
    // Success also ends a running PIN wait; a refused verification is not counted as a wrong PIN.
    clearFailures();
    unlock();
    co_return true;
}

// Neither reads requireBiometricOnConnect_ nor changes the lock state.
QCoro::Task<bool> LockProvider::authenticateForConnect(QString reason) { return verifyUser(std::move(reason)); }

QCoro::Task<bool> LockProvider::biometricAvailable()
{
    try {
        // The three questions are asked in turn, and the first "no", missing answer or exception
        // ends in false.
        const std::optional<bool> supported = co_await verifier_.isDeviceSupported();
        if (!supported.value_or(false))
            co_return false;
        const std::optional<bool> canCheck = co_await verifier_.canCheckBiometrics();
        if (!canCheck.value_or(false))
            co_return false;
        const auto kinds = co_await verifier_.enrolledBiometrics();
        co_return kinds && !kinds->isEmpty();
    } catch (...) {
        co_return false;
    }
}

bool LockProvider::setBiometricEnabled(bool value)
{
    // The new value holds in memory even if storing fails; the result tells whether the store took
    // it. The two setters below do the same.
    biometricEnabled_ = value;
    const bool stored = prefs_.setBool(key(kBiometricEnabledKey), value);
    Q_EMIT changed();
    return stored;
}

bool LockProvider::setRequireBiometricOnConnect(bool value)
{
    requireBiometricOnConnect_ = value;
    const bool stored = prefs_.setBool(key(kRequireBiometricOnConnectKey), value);
    Q_EMIT changed();
    return stored;
}

bool LockProvider::setPolicy(LockPolicy value)
{
    policy_ = value;
    const bool stored = prefs_.setString(key(kPolicyKey), lockPolicyKey(value));
    Q_EMIT changed();
    return stored;
}

void LockProvider::lockNow()
{
    // locked_ may be true only while a PIN is set: without one, tryUnlockWithPin() answers true
    // but does not unlock.
    if (!hasPin_)
        return;
    locked_ = true;
    backgroundedAt_.reset();
    backgroundedAtMono_.reset();
    Q_EMIT changed();
}

bool LockProvider::reset()
{
    // The digest goes first, because load() judges by it whether a PIN exists. If that fails,
    // nothing has changed.
    if (!secrets_.remove(key(kPinHashKey))) {
        qCWarning(lcLock) << "the PIN digest could not be removed";
        return false;
    }
    // Without the digest no PIN is set, whatever else fails below.
    bool ok = secrets_.remove(key(kPinSaltKey));
    if (!ok)
        qCWarning(lcLock) << "the PIN salt could not be removed";
    ok = prefs_.setBool(key(kBiometricEnabledKey), false) && ok;
    ok = secrets_.remove(key(kPinFailuresKey)) && ok;
    ok = secrets_.remove(key(kPinWaitUntilKey)) && ok;
    forgetPin();
    Q_EMIT changed();
    return ok;
}

QCoro::Task<bool> LockProvider::removePin()
{
    // Same order as reset(), but waits until the digest and the salt are durably removed.
    QPointer<LockProvider> self(this);
    SecretStore& secrets = secrets_;
    PreferenceStore& prefs = prefs_;
    const bool digestRemoved = co_await secrets.removeDurably(key(kPinHashKey));
    if (!digestRemoved) {
        qCWarning(lcLock) << "the PIN digest could not be removed";
        co_return false;
    }
    // Without the digest no PIN is set, whatever else fails below.
    bool ok = co_await secrets.removeDurably(key(kPinSaltKey));
    if (!ok)
        qCWarning(lcLock) << "the PIN salt could not be removed";
    ok = secrets.remove(key(kPinFailuresKey)) && ok;
    ok = secrets.remove(key(kPinWaitUntilKey)) && ok;
    ok = prefs.setBool(key(kBiometricEnabledKey), false) && ok;
    if (!self)
        co_return ok;
    forgetPin();
    Q_EMIT changed();
    co_return ok;
}

void LockProvider::unlock()
{
    locked_ = false;
    // Forgets an absence begun before the unlock; under Immediate the next Resumed would otherwise
    // lock again.
    backgroundedAt_.reset();
    backgroundedAtMono_.reset();
    Q_EMIT changed();
}

void LockProvider::onLifecycle(AppLifecycle::State state)
{
    if (!hasPin_)
        return;
    switch (state) {
    case AppLifecycle::State::Inactive:
    case AppLifecycle::State::Paused:
        // Inactive followed by Paused is one absence, timed from the first of them.
        if (!backgroundedAt_) {
            backgroundedAt_ = clock_.wallMs();
            backgroundedAtMono_ = clock_.monotonicMs();
        }
        return;
    case AppLifecycle::State::Resumed: {
        // Cleared even if nothing locks below, so the next absence is timed afresh.
        const std::optional<qint64> left = std::exchange(backgroundedAt_, std::nullopt);
        const std::optional<qint64> leftMono = std::exchange(backgroundedAtMono_, std::nullopt);
        if (locked_)
            return;
        const auto delay = lockPolicyDelay(policy_);
        if (!delay || !left)
            return;
        // The longer of the two gaps: the wall clock counts a sleep that the
        // monotonic clock may skip; the monotonic one ignores a clock set back.
        const qint64 away = std::max(clock_.wallMs() - *left, leftMono ? clock_.monotonicMs() - *leftMono : 0);
        // With After5m, a clock set back an hour during a five-minute stay gives gaps of -55 and 5
        // minutes; the longer, 300,000 ms, reaches the limit and locks.
        if (away >= std::chrono::duration_cast<std::chrono::milliseconds>(*delay).count()) {
            locked_ = true;
            Q_EMIT changed();
        }
        return;
    }
    case AppLifecycle::State::Hidden:
        return;
    }
}

} // namespace tarvex

#include "moc_LockProvider.cpp"
