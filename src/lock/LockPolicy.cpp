/*
 * Translates a lock policy to and from its stored text, and into the time in the background that
 * it allows.
 */
#include "lock/LockPolicy.h"

namespace tarvex {

using namespace std::chrono_literals;

QString lockPolicyKey(LockPolicy policy)
{
    switch (policy) {
    case LockPolicy::Immediate:
        return QStringLiteral("immediate");
    case LockPolicy::After1m:
        return QStringLiteral("1m");
    case LockPolicy::After5m:
        return QStringLiteral("5m");
    case LockPolicy::After15m:
        return QStringLiteral("15m");
    case LockPolicy::OnStartupOnly:
        return QStringLiteral("startup");
    }
    return QStringLiteral("immediate");
}

LockPolicy lockPolicyFromKey(const std::optional<QString>& key)
{
    if (key) {
        // Searches with lockPolicyKey() itself, so both directions agree. A policy absent from
        // kLockPolicies would not be found again after a restart. Case counts: "5M" gives
        // Immediate.
        for (LockPolicy p : kLockPolicies) {
            if (lockPolicyKey(p) == *key)
                return p;
        }
    }
    return LockPolicy::Immediate;
}

std::optional<std::chrono::seconds> lockPolicyDelay(LockPolicy policy)
{
    switch (policy) {
    case LockPolicy::Immediate:
        return 0s;
    case LockPolicy::After1m:
        return 60s;
    case LockPolicy::After5m:
        return 300s;
    case LockPolicy::After15m:
        return 900s;
    case LockPolicy::OnStartupOnly:
        // None differs from 0s: zero locks on each return, none on no return.
        return std::nullopt;
    }
    return 0s;
}

} // namespace tarvex

#include "moc_LockPolicy.cpp"
