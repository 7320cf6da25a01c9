/*
 * Turns the JSON objects of the account and catalogue replies into typed records. Each reader
 * first insists on a JSON object, then reads its keys one by one, falling back to a default where
 * a key may be absent. Some keys are read and their value dropped, so that a badly typed reply
 * fails even where no field keeps the value. Lists of records mostly pass through recordList,
 * whose body is here and which calls the element type's own reader; the subscription choice and
 * the invited list loop by hand because they tolerate entries that recordList rejects.
 */
#include "backend/AccountRecords.h"

#include "backend/BackendErrors.h"
#include "backend/WireReaders.h"

#include <algorithm>

namespace tarvex {

using namespace wire;

namespace {

// A text that must be a time unless it is empty; absent or null is fine.
void timeUnlessEmpty(const Json& obj, const char* key)
{
    // The type check comes from optText, so a number under the key fails before any parsing. Null
    // and "" pass, while "yesterday" reaches parseIsoTime and throws.
    const auto value = optText(obj, key);
    if (value && !value->isEmpty() && !parseIsoTime(*value))
        throw FormatFailure(std::string("\"") + key + "\": not an ISO 8601 time");
}

// A key read only for its type.
void checkNumber(const Json& obj, const char* key) { optNumber(obj, key); }
void checkText(const Json& obj, const char* key) { optText(obj, key); }

} // namespace

// Only account_id is required. A reply without plan and is_trial becomes "free" and no trial,
// which accessLapsed() then reports as lapsed.
MeResponse MeResponse::fromJson(const Json& json)
{
    object(json, "me");
    MeResponse me;
    me.accountId = text(json, "account_id");
    me.accountNumber = textOr(json, "account_number");
    me.hasPassphrase = booleanOr(json, "has_passphrase", false);
    me.hasPassword = booleanOr(json, "has_password", false);
    me.oauthProvider = textOr(json, "oauth_provider");
    me.email = textOr(json, "email");
    me.plan = textOr(json, "plan", QStringLiteral("free"));
    me.emailVerified = booleanOr(json, "email_verified", false);
    // Read as an integer, unlike trial_days_left below: a decimal such as 2.5 fails here, while
    // there it becomes 2.
    me.deviceCount = integerOr(json, "device_count", 0);
    me.isTrial = booleanOr(json, "is_trial", false);
    me.trialEndsAt = lenientTime(json, "trial_ends_at");
    me.trialDaysLeft = numberOr(json, "trial_days_left", 0);
    return me;
}

SubscriptionInfo SubscriptionInfo::fromJson(const Json& json)
{
    object(json, "subscription");
    // The id is required yet not kept: a subscription without one fails the record.
    text(json, "id");
    SubscriptionInfo sub;
    sub.planCode = textOr(json, "plan_code");
    sub.status = textOr(json, "status", QStringLiteral("unknown"));
    checkText(json, "provider");
    // Both times are required, so choose() can compare startAt without testing for a missing
    // value.
    sub.startAt = time(json, "start_at");
    sub.endAt = time(json, "end_at");
    sub.autoRenew = booleanOr(json, "auto_renew", false);
    sub.cycleMonths = numberOr(json, "cycle_months", 1);
    sub.cancelledAt = optTime(json, "cancelled_at");
    return sub;
}

// The rank is the position in the array: "active" gives 0 and "expired" 4. The comparison is
// exact, case included, so "Active" ranks with the unknown statuses at 99, as does the "unknown"
// that fromJson fills in. A status added to the array takes its preference from where it is
// placed.
int SubscriptionInfo::statusRank(const QString& status)
{
    static const QString ranked[] = {QStringLiteral("active"), QStringLiteral("trialing"), QStringLiteral("past_due"),
                                     QStringLiteral("cancelled"), QStringLiteral("expired")};
    for (int i = 0; i < int(std::size(ranked)); ++i)
        if (status == ranked[i])
            return i;
    return 99;
}

// A missing key, a null or a value that is not a list means no subscription here, whereas
// recordList would fail on a value of the wrong kind. Elements that are not objects are skipped,
// but an object that fromJson rejects throws out of the whole call.
std::optional<SubscriptionInfo> SubscriptionInfo::choose(const Json& reply)
{
    object(reply);
    const auto it = reply.find("subscriptions");
    if (it == reply.end() || !it->is_array() || it->empty())
        return std::nullopt;
    QList<SubscriptionInfo> subs;
    for (const Json& element : *it)
        if (element.is_object())
            subs.append(fromJson(element));
    // Needed besides the earlier empty check: a list such as [null, 3] is not empty but leaves no
    // record, and first() must not be called on an empty list.
    if (subs.isEmpty())
        return std::nullopt;
    // Sorts by rank, then by later start. With a cancelled one from June and active ones from
    // January and March, the active one from March wins. Both comparisons are strict, as the sort
    // requires, and records equal in both keep the order of the reply.
    std::stable_sort(subs.begin(), subs.end(), [](const SubscriptionInfo& a, const SubscriptionInfo& b) {
        const int ra = statusRank(a.status);
        const int rb = statusRank(b.status);
        if (ra != rb)
            return ra < rb;
        return a.startAt > b.startAt;
    });
    return subs.first();
}

PaymentRecord PaymentRecord::fromJson(const Json& json)
{
    object(json, "payment");
    text(json, "id");
    // Optional, but a value that is not text still fails the payment.
    checkText(json, "subscription_id");
    PaymentRecord pay;
    pay.provider = textOr(json, "provider");
    // A decimal amount loses its fraction: 499.9 is stored as 499.
    pay.amountCents = numberOr(json, "amount_cents", 0);
    pay.currency = textOr(json, "currency");
    pay.status = textOr(json, "status");
    pay.createdAt = time(json, "created_at");
    return pay;
}

TunnelDevice TunnelDevice::fromJson(const Json& json)
{
    object(json, "device");
    TunnelDevice device;
    device.id = text(json, "id");
    device.name = textOr(json, "name");
    device.lastSeen = time(json, "last_seen");
    // Required and checked as a time, though the record has no field for it.
    time(json, "created_at");
    return device;
}

DeviceSession DeviceSession::fromJson(const Json& json)
{
    object(json, "session");
    DeviceSession session;
    session.id = text(json, "id");
    session.deviceLabel = textOr(json, "device_label");
    session.ipAddress = textOr(json, "ip_address");
    session.userAgent = textOr(json, "user_agent");
    session.createdAt = time(json, "created_at");
    // Must be present and valid like created_at; last_used_at below may be absent, which leaves
    // the field unset.
    time(json, "expires_at");
    session.lastUsedAt = optTime(json, "last_used_at");
    session.current = booleanOr(json, "current", false);
    return session;
}

ReferredUser ReferredUser::fromJson(const Json& json)
{
    object(json, "invited");
    ReferredUser user;
    user.email = textOr(json, "email");
    user.createdAt = lenientTime(json, "created_at");
    // The result is dropped; the call only rejects a value that is not a boolean.
    booleanOr(json, "email_verified", false);
    user.rewardStatus = textOr(json, "reward_status");
    user.rewardAmount = numberOr(json, "reward_amount", 0);
    return user;
}

ReferralsInfo ReferralsInfo::fromJson(const Json& json)
{
    object(json, "referrals");
    ReferralsInfo info;
    info.referralCode = textOr(json, "referral_code");
    // Read by hand because recordList would fail on an entry that is not an object. An absent or
    // null list leaves info.invited empty, and a malformed object inside it still fails the whole
    // record.
    const auto invited = json.find("invited");
    if (invited != json.end() && !invited->is_null()) {
        if (!invited->is_array())
            throw TypeFailure("invited", std::string("\"invited\": expected list, got ") + json::typeName(*invited));
        // Entries that are not objects are skipped, not fatal.
        for (const Json& element : *invited)
            if (element.is_object())
                info.invited.append(ReferredUser::fromJson(element));
    }
    // Taken from the reply and not counted from the list, so it can differ from invited.size(),
    // for instance when entries were skipped.
    info.invitedCount = numberOr(json, "invited_count", 0);
    info.pendingRewards = numberOr(json, "pending_rewards", 0);
    info.grantedRewards = numberOr(json, "granted_rewards", 0);
    return info;
}

// The timestamp must be valid but is not kept; a point's place in time is then known only from its
// position in the series.
UsagePoint UsagePoint::fromJson(const Json& json)
{
    object(json, "series");
    time(json, "ts");
    UsagePoint point;
    point.bytes = numberOr(json, "bytes", 0);
    return point;
}

// The zero total and the quota of -1 come from the member defaults, so changing those defaults
// changes this report too.
UsageReport UsageReport::empty(const QString& period)
{
    UsageReport report;
    report.period = period;
    return report;
}

UsageReport UsageReport::fromJson(const Json& json)
{
    object(json, "usage");
    UsageReport report;
    report.period = textOr(json, "period", QStringLiteral("7d"));
    report.totalBytes = numberOr(json, "total_bytes", 0);
    // The fallback of -1 keeps "not known" apart from a real 0, which means nothing is left.
    report.quotaRemaining = numberOr(json, "quota_remaining", -1);
    report.plan = textOr(json, "plan");
    report.series = recordList<UsagePoint>(json, "series");
    return report;
}

UsageByNode UsageByNode::fromJson(const Json& json)
{
    object(json, "rows");
    UsageByNode row;
    row.nodeId = textOr(json, "node_id");
    row.hostname = textOr(json, "hostname");
    row.region = textOr(json, "region");
    row.bytesUp = numberOr(json, "bytes_up", 0);
    row.bytesDown = numberOr(json, "bytes_down", 0);
    checkNumber(json, "connections");
    // An empty last_seen is accepted here, unlike in TunnelDevice, where the time is required.
    timeUnlessEmpty(json, "last_seen");
    return row;
}

PromoRedemption PromoRedemption::fromJson(const Json& json)
{
    object(json, "promo");
    checkText(json, "plan");
    PromoRedemption promo;
    promo.benefitDays = numberOr(json, "benefit_days", 0);
    timeUnlessEmpty(json, "benefit_expires_at");
    return promo;
}

LocationServer LocationServer::fromJson(const Json& json)
{
    object(json, "servers");
    LocationServer server;
    server.id = textOr(json, "id");
    server.host = textOr(json, "host");
    server.hostname = textOr(json, "hostname");
    server.score = numberOr(json, "score", 0);
    server.jurisdiction = textOr(json, "jurisdiction");
    server.trafficLogEnabled = booleanOr(json, "traffic_log_enabled", false);
    checkNumber(json, "traffic_log_retention_days");
    return server;
}

LocationCity LocationCity::fromJson(const Json& json)
{
    object(json, "cities");
    LocationCity city;
    city.name = textOr(json, "name");
    checkNumber(json, "node_count");
    checkNumber(json, "best_score");
    // One bad server throws through this city, its country and the list of countries, so the
    // caller gets no partial catalogue.
    city.servers = recordList<LocationServer>(json, "servers");
    checkText(json, "traffic_log_status");
    checkNumber(json, "traffic_log_max_retention_days");
    return city;
}

LocationCountry LocationCountry::fromJson(const Json& json)
{
    object(json, "countries");
    LocationCountry country;
    country.code = textOr(json, "code");
    checkText(json, "region");
    country.nodeCount = numberOr(json, "node_count", 0);
    country.bestScore = numberOr(json, "best_score", 0);
    country.cities = recordList<LocationCity>(json, "cities");
    checkText(json, "traffic_log_status");
    checkNumber(json, "traffic_log_max_retention_days");
    return country;
}

// Keeps the order of the reply. The first element whose reader throws ends the loop, and the
// records built so far are discarded with it.
template<typename T>
QList<T> recordList(const Json& reply, const char* key)
{
    QList<T> out;
    const Json& elements = objectList(reply, key);
    out.reserve(qsizetype(elements.size()));
    for (const Json& element : elements)
        out.append(T::fromJson(element));
    return out;
}

// The header only declares the template, so other source files can link just the instantiations
// listed here. A new record type used with recordList elsewhere needs its own line, or the link
// fails.
template QList<PaymentRecord> recordList<PaymentRecord>(const Json&, const char*);
template QList<TunnelDevice> recordList<TunnelDevice>(const Json&, const char*);
template QList<DeviceSession> recordList<DeviceSession>(const Json&, const char*);
template QList<UsagePoint> recordList<UsagePoint>(const Json&, const char*);
template QList<UsageByNode> recordList<UsageByNode>(const Json&, const char*);
template QList<LocationServer> recordList<LocationServer>(const Json&, const char*);
template QList<LocationCity> recordList<LocationCity>(const Json&, const char*);
template QList<LocationCountry> recordList<LocationCountry>(const Json&, const char*);

} // namespace tarvex
