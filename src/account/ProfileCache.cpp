/*
 * Converts the profile to the JSON object kept in the preference store, and reads it back.
 * MeResponse::fromJson() has to understand the keys written here, so the two change together.
 */
#include "account/ProfileCache.h"

#include "account/AccountProvider.h"
#include "account/SessionStorage.h"
#include "platform/PreferenceStore.h"

namespace tarvex {

Json profileCacheJson(const MeResponse& me)
{
    Json out = Json::object();
    out["account_id"] = me.accountId.toStdString();
    out["email"] = me.email.toStdString();
    out["plan"] = me.plan.toStdString();
    out["email_verified"] = me.emailVerified;
    out["device_count"] = me.deviceCount;
    out["is_trial"] = me.isTrial;
    // The key is written even without an end time, so the object has the same eight keys for each
    // profile.
    if (me.trialEndsAt)
        out["trial_ends_at"] = SessionStorage::localTimeText(*me.trialEndsAt).toStdString();
    else
        out["trial_ends_at"] = nullptr;
    out["trial_days_left"] = me.trialDaysLeft;
    return out;
}

std::optional<MeResponse> readProfileCache(const PreferenceStore& prefs)
{
    const auto text = prefs.getString(QString::fromLatin1(AccountProvider::kMeCacheKey));
    if (!text)
        return std::nullopt;
    try {
        const Json json = json::parse(*text);
        // Text such as "[]" parses without an error, so it needs this check besides the catch.
        if (!json.is_object())
            return std::nullopt;
        return MeResponse::fromJson(json);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tarvex
