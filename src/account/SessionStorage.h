#pragma once
// Where the session lives between runs: the secret store, under three keys.
// Older versions also left a copy in the preference store (same keys) and
// in session.json; a copy found there is moved into the secret store and
// removed, and every later write of the session removes what is left.

#include "account/SessionFileStore.h"
#include "backend/AuthRecords.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvex {

class Clock;
class PreferenceStore;
class SecretStore;

// The secret store refused a value.
class SecretStoreFailure : public std::runtime_error {
public:
    SecretStoreFailure(QString code, QString message)
        : std::runtime_error((code + QLatin1Char(' ') + message).toStdString()),
          code_(std::move(code)), message_(std::move(message)) {}
    const QString& code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }

private:
    QString code_;
    QString message_;
};

// A session as the stores held it at start-up, and the refresh token of
// another copy of it when one differed (a newer run refreshed and wrote the
// secret store while an older copy was still complete): the one to try
// when the backend refuses the first.
struct StoredSession {
    Session session;
    std::optional<QString> otherRefreshToken;
};

class SessionStorage final {
public:
    static constexpr const char* kAccessTokenKey = "tarvex.account.access_token";
    static constexpr const char* kRefreshTokenKey = "tarvex.account.refresh_token";
    static constexpr const char* kExpiresAtKey = "tarvex.account.access_expires_at";
    // The lifetime given to a stored session whose expiry cannot be read.
    static constexpr qint64 kUnknownExpirySec = 900;

    // `appSupportDir` holds session.json. The stores and the clock must
    // outlive the storage.
    SessionStorage(PreferenceStore& prefs, SecretStore& secrets, const QString& appSupportDir, const Clock& clock);
    Q_DISABLE_COPY_MOVE(SessionStorage)

    // The stored session: the preference store's older copy when complete,
    // else the secret store, else session.json. An older copy is moved into
    // the secret store (and stays where it was when that write fails).
    std::optional<Session> read();
    // read(), and the other copy's refresh token, read before the move
    // replaces it. Only the start reads this: a running client never takes
    // tokens from the stores, which may hold another session's by then.
    std::optional<StoredSession> readAtStart();
    // Writes the session to the secret store (access token, refresh token,
    // expiry, in that order), then removes any older copy. Throws
    // SecretStoreFailure when the secret store refuses a value.
    void store(const Session& session);
    // store(), logging instead of failing; true when stored.
    bool tryStore(const Session& session);
    // Removes every copy: all three secret-store keys (each one attempted
    // even when another fails), session.json and the three preference keys.
    // False when something could not be removed.
    bool clear();

    // A time as stored (expiries, cached trial ends): ISO 8601 local time
    // without a zone designator.
    static QString localTimeText(const QDateTime& expiresAt);

    SessionFileStore& sessionFile() { return file_; }

private:
    void removeOlderCopies();

    PreferenceStore& prefs_;
    SecretStore& secrets_;
    SessionFileStore file_;
    const Clock& clock_;
};

} // namespace tarvex
