#pragma once
// The rules of the lock screens: the keypad of the PIN lock, the two-step
// PIN set-up, the PIN prompt of the re-authentication gate and the labels
// of the lock policies. Free functions, no QObject.

#include "lock/LockPolicy.h"
#include "ui/Messages.h"

#include <QString>

namespace tarvex::lockui {

// Every PIN has at most this many digits; the lock screen shows as many dots.
inline constexpr int kMaxPinDigits = 6;
// A check runs from this many digits on.
inline constexpr int kMinPinDigits = 4;

// The keypad of the lock screen: the digits typed and whether a check runs.
struct KeypadState {
    QString digits;
    bool verifying = false;
};

// The time left of a wait after wrong PINs as minutes and seconds, "0:30",
// "14:59", in ASCII digits; a started second counts as a whole one.
QString waitClock(qint64 ms);
// The message under the dots or the field while such a wait runs.
QString waitMessage(qint64 ms);
// How often a shown countdown is redrawn.
inline constexpr int kWaitTickMs = 1000;

// A digit is taken unless a check runs or six are typed.
bool acceptsDigit(const KeypadState& state);
// Backspace works unless a check runs or nothing is typed.
bool acceptsBackspace(const KeypadState& state);
// From the fourth digit on every new digit starts a check.
bool checksAt(int digitCount);

// What a finished check means for the screen.
enum class Attempt {
    Unlocked,   // the PIN matched: the lock goes away
    KeepTyping, // wrong, but a longer PIN may still follow: digits stay, no message
    Wrong,      // wrong at six digits: shake, "Wrong PIN", dots emptied
};
Attempt attemptOutcome(bool matched, int digitCount);

// The two steps of setting a PIN.
enum class SetupError { None, Format, Mismatch };
// Step one: 4 to 6 ASCII digits.
SetupError checkFirstEntry(const QString& first);
// Step two: exactly the first entry again.
SetupError checkConfirmation(const QString& first, const QString& confirmation);

// The PIN prompt of the re-authentication gate checks only the length
// (its field takes nothing but digits); None means the lock is asked.
SetupError checkPromptEntry(const QString& text);

// Where the re-authentication gate starts.
enum class GateStart {
    NoLockWarning, // no PIN: the warning with "Continue anyway"
    Biometric,     // the system's verification first, the PIN on refusal
    PinPrompt,     // the PIN dialog
};
GateStart gateStart(bool hasPin, bool biometricEnabled);

// The catalogue key of a policy's label.
Message policyMessage(LockPolicy policy);

} // namespace tarvex::lockui
