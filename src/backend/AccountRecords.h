#pragma once
// The records that the replies of the signed-in account's endpoints
// ("/v1/me/...") and of the public server catalogue become.
//
// Each `fromJson` reads one JSON object strictly: a required key that is
// missing or null, or a key present with another type (also one that is read
// only for its type), throws TypeFailure; a malformed time where a time is
// required throws FormatFailure. "number" keys accept integers and decimals
// and keep the integer part; "integer" keys accept JSON integers only.

#include "core/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvex {

struct MeResponse {
    QString accountId;
    QString accountNumber;
    bool hasPassphrase = false;
    bool hasPassword = false;
    QString oauthProvider;
    QString email;
    QString plan = QStringLiteral("free");
    bool emailVerified = false;
    qint64 deviceCount = 0;
    bool isTrial = false;
    std::optional<QDateTime> trialEndsAt;
    qint64 trialDaysLeft = 0;

    // Not in a trial and on no paid plan.
    bool accessLapsed() const { return !isTrial && (plan.isEmpty() || plan == QLatin1String("free")); }

    static MeResponse fromJson(const Json& json);
};

struct SubscriptionInfo {
    QString planCode;
    QString status = QStringLiteral("unknown");
    QDateTime startAt;
    QDateTime endAt;
    bool autoRenew = false;
    qint64 cycleMonths = 1;
    std::optional<QDateTime> cancelledAt;

    static SubscriptionInfo fromJson(const Json& json);
    // Order of preference by status: active, trialing, past_due, cancelled,
    // expired, then any other.
    static int statusRank(const QString& status);
    // The account's subscription out of a reply of /v1/me/billing/subscription:
    // best status first, the later start among equals. nullopt when the reply
    // lists none; one malformed element fails the whole choice.
    static std::optional<SubscriptionInfo> choose(const Json& reply);
};

struct PaymentRecord {
    QString provider;
    qint64 amountCents = 0;
    QString currency;
    QString status;
    QDateTime createdAt;

    static PaymentRecord fromJson(const Json& json);
};

struct TunnelDevice {
    QString id;
    QString name;
    QDateTime lastSeen;

    static TunnelDevice fromJson(const Json& json);
};

struct DeviceSession {
    QString id;
    QString deviceLabel;
    QString ipAddress;
    QString userAgent;
    QDateTime createdAt;
    std::optional<QDateTime> lastUsedAt;
    // The session of the client that asked (`current`; false when the backend does not say).
    bool current = false;

    static DeviceSession fromJson(const Json& json);
};

struct ReferredUser {
    QString email;
    std::optional<QDateTime> createdAt;
    QString rewardStatus;
    qint64 rewardAmount = 0;

    static ReferredUser fromJson(const Json& json);
};

struct ReferralsInfo {
    QString referralCode;
    QList<ReferredUser> invited;
    qint64 invitedCount = 0;
    qint64 pendingRewards = 0;
    qint64 grantedRewards = 0;

    static ReferralsInfo fromJson(const Json& json);
};

struct UsagePoint {
    qint64 bytes = 0;

    static UsagePoint fromJson(const Json& json);
};

struct UsageReport {
    QString period = QStringLiteral("7d");
    qint64 totalBytes = 0;
    // -1: no quota known.
    qint64 quotaRemaining = -1;
    QString plan;
    QList<UsagePoint> series;

    // The report of a period that could not be read: nothing used, no quota known.
    static UsageReport empty(const QString& period);
    static UsageReport fromJson(const Json& json);
};

struct UsageByNode {
    QString nodeId;
    QString hostname;
    QString region;
    qint64 bytesUp = 0;
    qint64 bytesDown = 0;

    static UsageByNode fromJson(const Json& json);
};

struct PromoRedemption {
    qint64 benefitDays = 0;

    static PromoRedemption fromJson(const Json& json);
};

struct LocationServer {
    QString id;
    QString host;  // host and port of the tunnel server
    QString hostname;
    qint64 score = 0;
    QString jurisdiction;
    bool trafficLogEnabled = false;

    static LocationServer fromJson(const Json& json);
    bool operator==(const LocationServer&) const = default;
};

struct LocationCity {
    QString name;
    QList<LocationServer> servers;

    static LocationCity fromJson(const Json& json);
    bool operator==(const LocationCity&) const = default;
};

struct LocationCountry {
    QString code;
    qint64 nodeCount = 0;
    qint64 bestScore = 0;
    QList<LocationCity> cities;

    static LocationCountry fromJson(const Json& json);
    bool operator==(const LocationCountry&) const = default;
};

// The records of the list under `key` of `reply`.
// A missing or null list is empty; any element that is not an object fails.
template<typename T>
QList<T> recordList(const Json& reply, const char* key);

} // namespace tarvex
