#pragma once
// What every sign-in screen shows for the code a sign-in flow left in
// AccountProvider::loginError, in one table: a row per code, a column per
// screen. The e-mail form and the two anonymous-account screens have texts
// of their own for some codes ("Can't reach the server. Check your
// connection." on the e-mail form, "No connection to the server" under the
// passphrase), and each screen has its own generic line with the code for
// a code without a text. The login-methods screen reads the same table for
// the refusals the backend gives by code.

#include "ui/Messages.h"

#include <QString>

namespace tarvex {

class AppLocalizations;

namespace signin {

enum class Screen {
    EmailForm,        // the sign-in and sign-up tabs
    PassphraseLogin,  // sign-in with account number and passphrase
    PassphraseSignup, // the anonymous account's intro
    AuthMethods,     // linking and deleting sign-in methods
};

// The screen's own message for `code`; none when its row has no text for
// that screen.
Message errorMessage(Screen screen, const QString& code);

// The line the screen shows: its message for the code, else its generic
// failure with the code (errLoginFailedGeneric, pliLoginFailed,
// psuErrorGeneric). The login-methods screen words its generic failure from
// the whole failure, not the code (authmethods::actionErrorText): empty.
QString errorText(Screen screen, const QString& code, const AppLocalizations& messages);

} // namespace signin
} // namespace tarvex
