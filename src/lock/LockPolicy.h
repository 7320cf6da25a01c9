#pragma once
// When the app locks again after a stay in the background.

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace tarvex {
namespace lockpolicy {
Q_NAMESPACE
// In the order the settings list them.
enum class LockPolicy { Immediate, After1m, After5m, After15m, OnStartupOnly };
Q_ENUM_NS(LockPolicy)
} // namespace lockpolicy

using lockpolicy::LockPolicy;

inline constexpr std::array<LockPolicy, 5> kLockPolicies{LockPolicy::Immediate, LockPolicy::After1m, LockPolicy::After5m,
                                                         LockPolicy::After15m, LockPolicy::OnStartupOnly};

// The text kept in the preference: "immediate", "1m", "5m", "15m", "startup".
QString lockPolicyKey(LockPolicy policy);
// Exact match of a stored text; a missing or unknown text gives Immediate.
LockPolicy lockPolicyFromKey(const std::optional<QString>& key);
// How long a stay in the background may last before the return locks the
// app; none for OnStartupOnly (only a start locks).
std::optional<std::chrono::seconds> lockPolicyDelay(LockPolicy policy);

} // namespace tarvex
