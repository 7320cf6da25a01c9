#pragma once
// Records of the sign-in endpoints, parsed strictly from the replies.

#include "core/Json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace tarvex {

// The tokens of a signed-in client.
struct Session {
    static constexpr qint64 kDefaultLifetimeSec = 900;

    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;   // local time

    // `access_token` and `refresh_token` required; the expiry is `nowMs` plus
    // `expires_in` seconds when that holds a number (integer part), else 900 s.
    static Session fromJson(const Json& json, qint64 nowMs);
};

struct PassphraseSignupResult {
    Session session;
    QString accountNumber;
    QString passphrase;

    static PassphraseSignupResult fromJson(const Json& json, qint64 nowMs);
};

struct QrLoginStart {
    QString nonce;
    QDateTime expiresAt;   // UTC, from `expires_at` seconds since the epoch

    static QrLoginStart fromJson(const Json& json);
};

// In this order.
enum class QrPollStatus { Pending, Approved, Expired, Rejected };

struct QrLoginPoll {
    QrPollStatus status = QrPollStatus::Pending;
    std::optional<Session> session;   // when approved

    static QrLoginPoll pending() { return {QrPollStatus::Pending, std::nullopt}; }
    static QrLoginPoll approved(Session session) { return {QrPollStatus::Approved, std::move(session)}; }
    static QrLoginPoll rejected() { return {QrPollStatus::Rejected, std::nullopt}; }
    static QrLoginPoll expired() { return {QrPollStatus::Expired, std::nullopt}; }
};

struct WebHandoff {
    QUrl handoffUrl;

    // `handoff_url` (a URL) and `ttl_seconds` (a number, not kept) required.
    static WebHandoff fromJson(const Json& json);
};

} // namespace tarvex
