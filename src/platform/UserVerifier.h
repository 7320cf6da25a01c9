#pragma once
// The operating system's verification of the present user (its own prompt,
// showing a reason text), and what the device offers for it.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvex {

enum class BiometricKind { Face, Fingerprint, Iris, Strong, Weak };

class UserVerifier {
public:
    virtual ~UserVerifier() = default;
    // Each query answers nullopt when it could not be made.
    virtual QCoro::Task<std::optional<bool>> isDeviceSupported() = 0;
    virtual QCoro::Task<std::optional<bool>> canCheckBiometrics() = 0;
    virtual QCoro::Task<std::optional<QList<BiometricKind>>> enrolledBiometrics() = 0;
    // True only when the user was verified; false when the prompt was
    // cancelled or refused, or verification is not possible.
    virtual QCoro::Task<bool> verify(QString reason) = 0;
};

// A verifier for a system without one: supports nothing, verifies no one.
class UnavailableUserVerifier final : public UserVerifier {
public:
    QCoro::Task<std::optional<bool>> isDeviceSupported() override;
    QCoro::Task<std::optional<bool>> canCheckBiometrics() override;
    QCoro::Task<std::optional<QList<BiometricKind>>> enrolledBiometrics() override;
    QCoro::Task<bool> verify(QString reason) override;
};

// The verifier of this build. Linux and Windows builds both use
// UnavailableUserVerifier (the Windows prompt needs WinRT, not built here).
std::unique_ptr<UserVerifier> makePlatformUserVerifier();

} // namespace tarvex
