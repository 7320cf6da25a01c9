#pragma once
// Access to a Google identity token for the Google sign-in flow. This client
// has none to give: signIn() always fails, before anything else happens.

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvex {

// An operation this platform does not offer.
class UnsupportedOperation : public std::runtime_error {
public:
    explicit UnsupportedOperation(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

class GoogleSignInHelper final {
public:
    GoogleSignInHelper() = delete;

    static bool isSupportedPlatform() { return false; }
    // Throws UnsupportedOperation "Google sign-in is not available on windows".
    static QCoro::Task<std::optional<QString>> signIn();
};

} // namespace tarvex
