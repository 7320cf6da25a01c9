// Routes of the signed-in account under /v1/me, and the public catalogue.

#include "Router.h"
#include "StandinBackend.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tarvex::standin {

namespace {

// Needs both parts: an address without a password is no way to sign in.
bool hasPassword(const Account& a) { return !a.email.isEmpty() && !a.password.isEmpty(); }
bool hasPassphrase(const Account& a) { return !a.passphrase.isEmpty(); }
// Gives 0 to 3. The routes that remove a method compare the result with 1, so that an account
// keeps its last one.
int signInMethods(const Account& a)
{
    return (hasPassword(a) ? 1 : 0) + (hasPassphrase(a) ? 1 : 0) + (a.oauthProvider.isEmpty() ? 0 : 1);
}

Json meJson(const BackendState& state, const Account& a)
{
    Json me{{"account_id", a.id.toStdString()},
            {"account_number", a.accountNumber.toStdString()},
            {"has_passphrase", hasPassphrase(a)},
            {"has_password", hasPassword(a)},
            {"oauth_provider", a.oauthProvider.toStdString()},
            {"email", a.email.toStdString()},
            {"plan", a.plan.toStdString()},
            {"email_verified", a.emailVerified},
            {"device_count", int(a.devices.size())},
            {"is_trial", a.isTrial}};
    if (a.trialEndsMs) {
        me["trial_ends_at"] = state.iso(*a.trialEndsMs).toStdString();
        // A started day counts as a whole one: 25 hours left are about 1.04 days and give 2. Once
        // the trial is over the quotient is zero or negative, and the lower bound keeps the result
        // at 0.
        const double days = double(*a.trialEndsMs - state.nowMs()) / double(kDayMs);
        me["trial_days_left"] = std::max(0, int(std::ceil(days)));
    } else {
        // Without a trial end both keys are still sent, so the reply has the same shape for every
        // account.
        me["trial_ends_at"] = nullptr;
        me["trial_days_left"] = 0;
    }
    return me;
}

std::optional<int> periodDays(const std::optional<QString>& period)
{
    // Only a missing period becomes 7d. An empty or unknown one matches nothing below and gives
    // nullopt, which the callers turn into invalidPeriod().
    const QString p = period.value_or(QStringLiteral("7d"));
    if (p == QLatin1String("1d")) return 1;
    if (p == QLatin1String("7d")) return 7;
    if (p == QLatin1String("30d")) return 30;
    if (p == QLatin1String("90d")) return 90;
    return std::nullopt;
}

Reply invalidPeriod()
{
    return Reply::error(400, QStringLiteral("invalid_period"), QStringLiteral("period is one of 1d, 7d, 30d, 90d"));
}

Json usageJson(const BackendState& state, const Account& a, const QString& period, int days)
{
    Json daily = a.usage.value("daily_bytes", Json::array());
    // Guarantees at least one entry; back() and the modulo by the list's size below both depend on
    // it.
    if (!daily.is_array() || daily.empty())
        daily = Json::array({0});
    const qint64 now = state.nowMs();
    Json series = Json::array();
    qint64 total = 0;
    // A single day is drawn as 24 hourly points with equal shares of the newest entry. The
    // division drops the remainder: 1000 bytes give 41 an hour and a total of 984, so the total
    // matches the series rather than the entry.
    if (days == 1) {
        const qint64 lastDay = daily.back().get<qint64>();
        for (int h = 23; h >= 0; --h) {
            const qint64 bytes = lastDay / 24;
            total += bytes;
            series.push_back(Json{{"ts", state.iso(now - h * 3600'000LL).toStdString()}, {"bytes", bytes}});
        }
    } else {
        const int n = int(daily.size());
        // Runs from the oldest day to today, which takes the last entry. C++ keeps the sign in %,
        // hence the added n and second modulo. With n = 3 and 7 days, d = 6 starts at -4, which
        // becomes -1, then 2; the indices in order are 2, 0, 1, 2, 0, 1, 2.
        for (int d = days - 1; d >= 0; --d) {
            // Day d back from today; older days cycle through the seed's list.
            const qint64 bytes = daily[size_t(((n - 1 - d) % n + n) % n)].get<qint64>();
            total += bytes;
            series.push_back(Json{{"ts", state.iso(now - d * kDayMs).toStdString()}, {"bytes", bytes}});
        }
    }
    Json out{{"period", period.toStdString()}, {"total_bytes", total}, {"plan", a.plan.toStdString()}};
    // A missing or negative quota leaves quota_remaining out of the reply. With a quota of 100 and
    // a total of 130 it is 0, not -30.
    const qint64 quota = a.usage.value("quota_bytes", qint64(-1));
    if (quota >= 0)
        out["quota_remaining"] = std::max<qint64>(0, quota - total);
    out["series"] = series;
    return out;
}

} // namespace

// The handlers keep a reference to state, so it must outlive the router. Those under
// Access::Bearer use call.account without a null check and depend on the router having set it
// before they run.
void addAccountRoutes(Router& router, BackendState& state)
{
    router.add("GET", "/v1/me", Access::Bearer, [&state](Call& call) {
        return Reply::ok(meJson(state, *call.account));
    });

    router.add("GET", "/v1/me/billing/subscription", Access::Bearer, [](Call& call) {
        return Reply::ok(Json{{"subscriptions", call.account->subscriptions}});
    });

    router.add("GET", "/v1/me/billing/payments", Access::Bearer, [](Call& call) {
        return Reply::ok(Json{{"payments", call.account->payments}});
    });

    router.add("GET", "/v1/me/devices", Access::Bearer, [&state](Call& call) {
        Json devices = Json::array();
        for (const Device& d : call.account->devices)
            devices.push_back(Json{{"id", d.id.toStdString()},
                                   {"name", d.name.toStdString()},
                                   {"last_seen", state.iso(d.lastSeenMs).toStdString()},
                                   {"created_at", state.iso(d.createdMs).toStdString()}});
        return Reply::ok(Json{{"devices", devices}});
    });

    router.add("DELETE", "/v1/me/devices/:id", Access::Bearer, [&state](Call& call) {
        Account& account = *call.account;
        const QString id = call.param(QStringLiteral("id"));
        // Searches the caller's own devices only, so the id of another account's device ends in
        // the same 404 as an unknown one.
        const auto removed = account.devices.removeIf([&](const Device& d) { return d.id == id; });
        if (removed == 0)
            return Reply::error(404, QStringLiteral("not_found"), QStringLiteral("no such device"));
        // The ids are gathered first and revoked in a second loop, because revoking may change
        // state.sessions while it is being walked. The caller's own session is among them if it
        // belongs to the removed device.
        QStringList revoke;
        for (const SessionRecord& s : state.sessions)
            if (s.accountId == account.id && s.deviceId == id)
                revoke.append(s.id);
        for (const QString& sid : revoke)
            state.revokeSession(sid);
        return Reply::empty(204);
    });

    router.add("GET", "/v1/me/sessions", Access::Bearer, [&state](Call& call) {
        Json sessions = Json::array();
        for (const SessionRecord& s : state.sessions) {
            // state.sessions holds the sessions of all accounts in one list.
            if (s.accountId != call.account->id)
                continue;
            // The expiry reported is that of the refresh, and current marks the session that made
            // this request.
            sessions.push_back(Json{{"id", s.id.toStdString()},
                                    {"device_label", s.deviceLabel.toStdString()},
                                    {"ip_address", s.ipAddress.toStdString()},
                                    {"user_agent", s.userAgent.toStdString()},
                                    {"created_at", state.iso(s.createdMs).toStdString()},
                                    {"expires_at", state.iso(s.refreshExpiresMs).toStdString()},
                                    {"last_used_at", state.iso(s.lastUsedMs).toStdString()},
                                    {"current", s.id == call.session->id}});
        }
        return Reply::ok(Json{{"sessions", sessions}});
    });

    router.add("DELETE", "/v1/me/sessions/:id", Access::Bearer, [&state](Call& call) {
        const SessionRecord* s = state.sessionById(call.param(QStringLiteral("id")));
        // A session of another account gets the same answer as one that doesn't exist, so the
        // reply doesn't reveal that the id is in use.
        if (!s || s->accountId != call.account->id)
            return Reply::error(404, QStringLiteral("not_found"), QStringLiteral("no such session"));
        state.revokeSession(s->id);
        return Reply::empty(204);
    });

    router.add("POST", "/v1/me/auth/email", Access::Bearer, [&state](Call& call) {
        // The address is trimmed but the password is taken as typed, since spaces may be part of
        // it. All checks come before the first write, so a refused request leaves the account as
        // it was.
        const QString email = call.text("email").trimmed();
        const QString password = call.text("password");
        if (!email.contains('@'))
            return Reply::error(400, QStringLiteral("invalid_email"), QStringLiteral("The e-mail address is not valid"));
        // An account may send its own address again, which is how it sets a new password under the
        // same e-mail.
        if (const Account* other = state.accountByEmail(email); other && other->id != call.account->id)
            return Reply::error(409, QStringLiteral("email_taken"));
        if (password.size() < 8)
            return Reply::error(400, QStringLiteral("weak_password"), QStringLiteral("Password must be at least 8 characters"));
        call.account->email = email;
        call.account->password = password;
        // Happens on each successful call, also when the address stays the same.
        call.account->emailVerified = false;
        return Reply::empty(204);
    });

    router.add("DELETE", "/v1/me/auth/email", Access::Bearer, [](Call& call) {
        Account& a = *call.account;
        // Refuses only when the password is the sole method left; with a passphrase as well the
        // count is 2 and removal goes ahead. An account without a password passes too and gets
        // 204, so repeating the call does no harm.
        if (hasPassword(a) && signInMethods(a) == 1)
            return Reply::error(409, QStringLiteral("last_auth_method"));
        a.email.clear();
        a.password.clear();
        a.emailVerified = false;
        return Reply::empty(204);
    });

    router.add("POST", "/v1/me/auth/passphrase", Access::Bearer, [&state](Call& call) {
        Account& a = *call.account;
        // The account number is made once and then kept, while each call replaces the passphrase.
        // The reply hands the new one to the client.
        if (a.accountNumber.isEmpty())
            a.accountNumber = state.newAccountNumber();
        a.passphrase = state.newPassphrase();
        return Reply::ok(Json{{"account_number", a.accountNumber.toStdString()}, {"passphrase", a.passphrase.toStdString()}});
    });

    router.add("DELETE", "/v1/me/auth/passphrase", Access::Bearer, [](Call& call) {
        Account& a = *call.account;
        // The same rule as for the password. The account number stays, so a passphrase set later
        // goes with the same number.
        if (hasPassphrase(a) && signInMethods(a) == 1)
            return Reply::error(409, QStringLiteral("last_auth_method"));
        a.passphrase.clear();
        return Reply::empty(204);
    });

    router.add("GET", "/v1/me/referrals", Access::Bearer, [](Call& call) {
        const Account& a = *call.account;
        Json invited = a.referrals.value("invited", Json::array());
        // Without a stored code one is built from the account id: an id of acc7 gives REF-ACC7.
        Json out{{"referral_code", a.referrals.value("referral_code", ("REF-" + a.id.toUpper()).toStdString())},
                 {"invited", invited},
                 // The backend counts every sign-up, also those it no longer lists.
                 {"invited_count", a.referrals.value("invited_count", invited.is_array() ? int(invited.size()) : 0)},
                 {"pending_rewards", a.referrals.value("pending_rewards", 0)},
                 {"granted_rewards", a.referrals.value("granted_rewards", 0)}};
        return Reply::ok(out);
    });

    router.add("GET", "/v1/me/usage", Access::Bearer, [&state](Call& call) {
        const auto period = call.query(QStringLiteral("period"));
        const auto days = periodDays(period);
        if (!days)
            return invalidPeriod();
        // The fallback has to equal the one in periodDays, or the reply would name a different
        // period from the one it counted.
        return Reply::ok(usageJson(state, *call.account, period.value_or(QStringLiteral("7d")), *days));
    });

    router.add("GET", "/v1/me/usage/by-node", Access::Bearer, [](Call& call) {
        // The period is only checked here; the rows returned are the same for each valid one.
        if (!periodDays(call.query(QStringLiteral("period"))))
            return invalidPeriod();
        return Reply::ok(Json{{"rows", call.account->usage.value("by_node", Json::array())}});
    });

    router.add("POST", "/v1/me/promo/redeem", Access::Bearer, [&state](Call& call) {
        // Static, so the pattern is compiled once. The anchors make it cover the whole code: "AB"
        // is too short, and a space inside fails as well.
        static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9-]{3,32}$"));
        const QString code = call.text("code").trimmed();
        if (!shape.match(code).hasMatch())
            return Reply::error(400, QStringLiteral("promo_invalid"), QStringLiteral("That is not a promo code"));
        // Taken by reference because redeeming writes the new state back into the shared list.
        for (Json& promo : state.promoCodes) {
            // Case doesn't matter: "spring-1" finds "SPRING-1". The first match decides, as each
            // path below returns.
            if (QString::fromStdString(promo.value("code", std::string())).compare(code, Qt::CaseInsensitive) != 0)
                continue;
            // A code without a state counts as valid. Both refusals come before anything is
            // changed, and they tell a used code (409) from one no longer on offer (410).
            const std::string st = promo.value("state", std::string("valid"));
            if (st == "redeemed")
                return Reply::error(409, QStringLiteral("promo_already_used"));
            if (st == "expired" || st == "unavailable")
                return Reply::error(410, QStringLiteral("promo_unavailable"));
            const int days = promo.value("benefit_days", 30);
            const std::string plan = promo.value("plan", std::string("pro"));
            // A code counts as single-use unless it says otherwise. The mark sits in the shared
            // list, so afterwards it is spent for every account; a code with single_use false
            // keeps its state and can be redeemed again.
            if (promo.value("single_use", true))
                promo["state"] = "redeemed";
            Account& a = *call.account;
            const qint64 now = state.nowMs();
            // Counted from now, not from the end of a running subscription. Earlier subscriptions
            // stay in the list and the new one is appended.
            const qint64 end = now + days * kDayMs;
            a.plan = QString::fromStdString(plan);
            a.isTrial = false;
            a.subscriptions.push_back(Json{{"id", state.newId(QStringLiteral("sub_")).toStdString()},
                                           {"plan_code", plan},
                                           {"status", "active"},
                                           {"provider", "promo"},
                                           {"start_at", state.iso(now).toStdString()},
                                           {"end_at", state.iso(end).toStdString()},
                                           {"auto_renew", false},
                                           {"cycle_months", 1}});
            return Reply::ok(Json{{"plan", plan}, {"benefit_days", days}, {"benefit_expires_at", state.iso(end).toStdString()}});
        }
        // Reached only when the shape was right but no code in the list matched.
        return Reply::error(404, QStringLiteral("promo_not_found"));
    });

    router.add("GET", "/v1/me/policy", Access::Bearer, [](Call& call) {
        return Reply::ok(call.account->policy);
    });

    router.add("PUT", "/v1/me/policy", Access::Bearer, [&state](Call& call) {
        const Json body = call.body();
        // The object check comes first because value() throws on other JSON types. A missing key
        // falls back to null, which fails its type check just as a wrong type does, so one
        // condition covers both.
        if (!body.is_object() || !body.value("override_profile", Json()).is_string()
            || !body.value("disabled", Json()).is_boolean() || !body.value("overlay", Json()).is_array())
            return Reply::error(400, QStringLiteral("invalid_input"),
                                QStringLiteral("override_profile (text), disabled (boolean) and overlay (list) are required"));
        // Built anew from the three checked keys, so anything else in the body is dropped and the
        // old policy is replaced as a whole.
        call.account->policy = Json{{"override_profile", body["override_profile"]},
                                    {"disabled", body["disabled"]},
                                    {"overlay", body["overlay"]}};
        // Called after the new policy is stored, so it works on an account that already holds it.
        state.bumpConfig(*call.account);
        return Reply::empty(204);
    });

    // The one route here without a bearer token: it has no account to read, and its reply comes
    // from the state alone.
    router.add("GET", "/v1/locations", Access::Public, [&state](Call&) {
        return Reply::ok(state.locationsJson());
    });
}

} // namespace tarvex::standin
