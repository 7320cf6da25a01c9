#include "ui/screens/lock/LockRules.h"

#include "lock/PinHash.h"

namespace tarvex::lockui {

bool acceptsDigit(const KeypadState& state) { return !state.verifying && state.digits.size() < kMaxPinDigits; }

bool acceptsBackspace(const KeypadState& state) { return !state.verifying && !state.digits.isEmpty(); }

bool checksAt(int digitCount) { return digitCount >= kMinPinDigits; }

Attempt attemptOutcome(bool matched, int digitCount)
{
    if (matched)
        return Attempt::Unlocked;
    return digitCount >= kMaxPinDigits ? Attempt::Wrong : Attempt::KeepTyping;
}

SetupError checkFirstEntry(const QString& first) { return validPinFormat(first) ? SetupError::None : SetupError::Format; }

SetupError checkConfirmation(const QString& first, const QString& confirmation)
{
    return confirmation == first ? SetupError::None : SetupError::Mismatch;
}

SetupError checkPromptEntry(const QString& text)
{
    return text.size() < kMinPinDigits || text.size() > kMaxPinDigits ? SetupError::Format : SetupError::None;
}

GateStart gateStart(bool hasPin, bool biometricEnabled)
{
    if (!hasPin)
        return GateStart::NoLockWarning;
    return biometricEnabled ? GateStart::Biometric : GateStart::PinPrompt;
}

Message policyMessage(LockPolicy policy)
{
    switch (policy) {
    case LockPolicy::Immediate:
        return TARVEX_MESSAGE(lockPolicyImmediate);
    case LockPolicy::After1m:
        return TARVEX_MESSAGE(lockPolicy1m);
    case LockPolicy::After5m:
        return TARVEX_MESSAGE(lockPolicy5m);
    case LockPolicy::After15m:
        return TARVEX_MESSAGE(lockPolicy15m);
    case LockPolicy::OnStartupOnly:
        return TARVEX_MESSAGE(lockPolicyStartup);
    }
    return TARVEX_MESSAGE(lockPolicyImmediate);
}

} // namespace tarvex::lockui
