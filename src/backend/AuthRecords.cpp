/*
 * Turns the JSON replies of the sign-in endpoints into records. Required keys are read through the
 * wire helpers, and times are clamped before they become a QDateTime, so that an absurd server
 * value cannot overflow.
 */
#include "backend/AuthRecords.h"

#include "backend/WireReaders.h"

#include <algorithm>

namespace tarvex {

Session Session::fromJson(const Json& json, qint64 nowMs)
{
    wire::object(json);
    Session s;
    s.accessToken = wire::text(json, "access_token");
    s.refreshToken = wire::text(json, "refresh_token");
    qint64 lifetime = kDefaultLifetimeSec;
    // An `expires_in` that is absent, null or a string keeps the default instead of failing the
    // sign-in.
    if (auto it = json.find("expires_in"); it != json.end() && it->is_number())
        lifetime = wire::number(json, "expires_in");
    // Held within a century either way, so the sum cannot overflow.
    lifetime = std::clamp<qint64>(lifetime, -3'155'760'000LL, 3'155'760'000LL);
    // With nowMs 1,000,000 and a lifetime of 900, the expiry is 1,900,000 ms. A negative lifetime
    // gives a session that has already expired.
    s.expiresAt = QDateTime::fromMSecsSinceEpoch(nowMs + lifetime * 1000);
    return s;
}

PassphraseSignupResult PassphraseSignupResult::fromJson(const Json& json, qint64 nowMs)
{
    PassphraseSignupResult r;
    // Also checks that the reply is an object, so no separate check is needed.
    r.session = Session::fromJson(json, nowMs);
    r.accountNumber = wire::text(json, "account_number");
    r.passphrase = wire::text(json, "passphrase");
    return r;
}

QrLoginStart QrLoginStart::fromJson(const Json& json)
{
    wire::object(json);
    QrLoginStart start;
    start.nonce = wire::text(json, "nonce");
    // The bounds are the first second of year 1 and the last of year 9999, UTC.
    const qint64 seconds = std::clamp<qint64>(wire::number(json, "expires_at"), -62'135'596'800LL, 253'402'300'799LL);
    start.expiresAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    wire::optNumber(json, "ttl_seconds");   // accepted, not kept
    return start;
}

WebHandoff WebHandoff::fromJson(const Json& json)
{
    wire::object(json);
    WebHandoff h;
    const QString url = wire::text(json, "handoff_url");
    // Strict mode makes a malformed address invalid instead of repairing it.
    h.handoffUrl = QUrl(url, QUrl::StrictMode);
    if (!h.handoffUrl.isValid() || url.isEmpty())
        throw FormatFailure("\"handoff_url\": not a URL");
    wire::number(json, "ttl_seconds");   // required, not kept
    return h;
}

} // namespace tarvex
