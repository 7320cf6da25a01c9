/*
 * Holds the decisions of the lock screens as functions without state: which digits a keypad takes
 * and when it checks them, how entries are judged, and which prompt comes first. LocalAuthGate
 * uses gateStart(), checkPromptEntry() and waitMessage() from here.
 */
#include "ui/screens/lock/LockRules.h"

#include "l10n/L10n.h"
#include "lock/PinHash.h"

namespace tarvex::lockui {

QString waitClock(qint64 ms)
{
    // Rounds up, so 0:00 appears only when no time is left: 1 ms gives 0:01, and 61200 ms gives 62
    // seconds, shown as 1:02. A negative value counts as zero.
    const qint64 seconds = (std::max<qint64>(ms, 0) + 999) / 1000;
    const qint64 rest = seconds % 60;
    return QString::number(seconds / 60) + QLatin1Char(':') + (rest < 10 ? QStringLiteral("0") : QString())
        + QString::number(rest);
}

QString waitMessage(qint64 ms)
{
    auto* l10n = L10n::instance();
    return l10n ? l10n->messages().lockTryAgainIn(waitClock(ms)) : waitClock(ms);
}

bool acceptsDigit(const KeypadState& state) { return !state.verifying && state.digits.size() < kMaxPinDigits; }

bool acceptsBackspace(const KeypadState& state) { return !state.verifying && !state.digits.isEmpty(); }

bool checksAt(int digitCount) { return digitCount >= kMinPinDigits; }

Attempt attemptOutcome(bool matched, int digitCount)
{
    if (matched)
        return Attempt::Unlocked;
    // Below the maximum length the digits may be the start of a longer PIN, so a mismatch is no
    // error yet; at the maximum no further digit is accepted.
    return digitCount >= kMaxPinDigits ? Attempt::Wrong : Attempt::KeepTyping;
}

SetupError checkFirstEntry(const QString& first) { return validPinFormat(first) ? SetupError::None : SetupError::Format; }

SetupError checkConfirmation(const QString& first, const QString& confirmation)
{
    return confirmation == first ? SetupError::None : SetupError::Mismatch;
}

SetupError checkPromptEntry(const QString& text)
{
    // Looks at the length alone, while checkFirstEntry() applies validPinFormat().
    return text.size() < kMinPinDigits || text.size() > kMaxPinDigits ? SetupError::Format : SetupError::None;
}

GateStart gateStart(bool hasPin, bool biometricEnabled)
{
    // Tested first, so the biometric setting counts only with a PIN, which is the fallback when
    // verification is refused.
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
    // Reached only by a value that matches none of the cases, which then reads as Immediate.
    return TARVEX_MESSAGE(lockPolicyImmediate);
}

} // namespace tarvex::lockui
