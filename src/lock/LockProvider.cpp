#include "lock/LockProvider.h"

#include "lock/Log.h"
#include "lock/PinHash.h"

#include "core/Clock.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "platform/UserVerifier.h"

#include <QPointer>

#include <chrono>
#include <exception>

namespace tarvex {

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
} // namespace

LockProvider::LockProvider(PreferenceStore& prefs, SecretStore& secrets, UserVerifier& verifier,
                           AppLifecycle& lifecycle, Clock& clock, QObject* parent)
    : QObject(parent), prefs_(prefs), secrets_(secrets), verifier_(verifier), lifecycle_(lifecycle), clock_(clock)
{
}

void LockProvider::load()
{
    biometricEnabled_ = prefs_.getBool(key(kBiometricEnabledKey)).value_or(false);
    requireBiometricOnConnect_ = prefs_.getBool(key(kRequireBiometricOnConnectKey)).value_or(false);
    policy_ = lockPolicyFromKey(prefs_.getString(key(kPolicyKey)));
    const std::optional<QString> digest = secrets_.read(key(kPinHashKey));
    hasPin_ = digest && !digest->isEmpty();
    locked_ = hasPin_;
    loaded_ = true;
    Q_EMIT changed();
    if (!listening_) {
        listening_ = true;
        connect(&lifecycle_, &AppLifecycle::stateChanged, this, &LockProvider::onLifecycle);
    }
}

bool LockProvider::setPin(const QString& pin)
{
    if (!validPinFormat(pin))
        return false;
    const std::optional<QString> previousSalt = secrets_.read(key(kPinSaltKey));
    const QString salt = newPinSalt();
    const QString digest = hashPin(pin, salt);
    if (!secrets_.write(key(kPinSaltKey), salt)) {
        qCWarning(lcLock) << "the PIN salt could not be stored";
        return false;
    }
    if (!secrets_.write(key(kPinHashKey), digest)) {
        // Put the old salt back so that a PIN stored before still matches.
        const bool restored = previousSalt ? secrets_.write(key(kPinSaltKey), *previousSalt)
                                           : secrets_.remove(key(kPinSaltKey));
        qCWarning(lcLock) << "the PIN digest could not be stored; previous salt restored:" << restored;
        return false;
    }
    hasPin_ = true;
    locked_ = false;
    Q_EMIT changed();
    return true;
}

bool LockProvider::tryUnlockWithPin(const QString& pin)
{
    if (!hasPin_)
        return true;
    const std::optional<QString> digest = secrets_.read(key(kPinHashKey));
    const std::optional<QString> salt = secrets_.read(key(kPinSaltKey));
    if (!digest || !salt)
        return false;
    if (!constantTimeEquals(hashPin(pin, *salt).toLatin1(), digest->toUtf8()))
        return false;
    unlock();
    return true;
}

QCoro::Task<bool> LockProvider::verifyUser(QString reason)
{
    try {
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
    unlock();
    co_return true;
}

QCoro::Task<bool> LockProvider::authenticateForConnect(QString reason) { return verifyUser(std::move(reason)); }

QCoro::Task<bool> LockProvider::biometricAvailable()
{
    try {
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
    if (!hasPin_)
        return;
    locked_ = true;
    backgroundedAt_.reset();
    backgroundedAtMono_.reset();
    Q_EMIT changed();
}

bool LockProvider::reset()
{
    if (!secrets_.remove(key(kPinHashKey))) {
        qCWarning(lcLock) << "the PIN digest could not be removed";
        return false;
    }
    // Without the digest no PIN is set, whatever else fails below.
    bool ok = secrets_.remove(key(kPinSaltKey));
    if (!ok)
        qCWarning(lcLock) << "the PIN salt could not be removed";
    ok = prefs_.setBool(key(kBiometricEnabledKey), false) && ok;
    hasPin_ = false;
    biometricEnabled_ = false;
    locked_ = false;
    backgroundedAt_.reset();
    backgroundedAtMono_.reset();
    Q_EMIT changed();
    return ok;
}

void LockProvider::unlock()
{
    locked_ = false;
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
        if (!backgroundedAt_) {
            backgroundedAt_ = clock_.wallMs();
            backgroundedAtMono_ = clock_.monotonicMs();
        }
        return;
    case AppLifecycle::State::Resumed: {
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
