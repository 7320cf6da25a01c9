#pragma once
#include "platform/UserVerifier.h"

#include <QStringList>

#include <stdexcept>

namespace tarvex::test {

// A user verifier whose answers are set by the test. A query set to nullopt
// fails; `throwOnVerify` makes the prompt itself fail.
class FakeUserVerifier final : public UserVerifier {
public:
    QCoro::Task<std::optional<bool>> isDeviceSupported() override { co_return supported; }
    QCoro::Task<std::optional<bool>> canCheckBiometrics() override { co_return canCheck; }
    QCoro::Task<std::optional<QList<BiometricKind>>> enrolledBiometrics() override { co_return kinds; }
    QCoro::Task<bool> verify(QString reason) override
    {
        reasons.push_back(reason);
        if (throwOnVerify)
            throw std::runtime_error("verification service gone");
        co_return verified;
    }

    std::optional<bool> supported = true;
    std::optional<bool> canCheck = true;
    std::optional<QList<BiometricKind>> kinds = QList<BiometricKind>{BiometricKind::Fingerprint};
    bool verified = true;
    bool throwOnVerify = false;
    QStringList reasons;
};

} // namespace tarvex::test
