/*
 * Answers each query with a definite no and refuses each verification, without suspending or
 * looking at the reason text.
 */
#include "platform/UserVerifier.h"

namespace tarvex {

QCoro::Task<std::optional<bool>> UnavailableUserVerifier::isDeviceSupported() { co_return false; }

QCoro::Task<std::optional<bool>> UnavailableUserVerifier::canCheckBiometrics() { co_return false; }

QCoro::Task<std::optional<QList<BiometricKind>>> UnavailableUserVerifier::enrolledBiometrics()
{
    // Empty, not nullopt: the query was answered, and nothing is enrolled.
    co_return QList<BiometricKind>{};
}

QCoro::Task<bool> UnavailableUserVerifier::verify(QString) { co_return false; }

std::unique_ptr<UserVerifier> makePlatformUserVerifier() { return std::make_unique<UnavailableUserVerifier>(); }

} // namespace tarvex
