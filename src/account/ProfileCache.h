#pragma once
// The profile cache: the part of the account profile that a start without
// network shows until the first reload. It holds no account number, no
// sign-in methods and no OAuth provider.

#include "backend/AccountRecords.h"
#include "core/Json.h"

#include <optional>

namespace tarvex {

class PreferenceStore;

// account_id, email, plan, email_verified, device_count, is_trial,
// trial_ends_at (local time without a zone, or null), trial_days_left.
Json profileCacheJson(const MeResponse& me);
// The cached profile; none when it is absent or cannot be read.
std::optional<MeResponse> readProfileCache(const PreferenceStore& prefs);

} // namespace tarvex
