/*
 * Turns a failure code and the screen that shows it into one line of text. A fixed table holds the
 * messages, the lookup picks the cell for code and screen, and the text function adds the screen's
 * generic line when that cell is null. Nothing is cached: the wording comes from the localizations
 * passed on each call.
 */
#include "ui/screens/login/SignInErrors.h"

#include "l10n/AppLocalizations.h"

namespace tarvex::signin {

namespace {

// Rows fill these fields by position and the four message columns share one type, so two swapped
// cells still compile and show a text on the wrong screen.
struct Row {
    const char* code;
    Message emailForm;
    Message passphraseLogin;
    Message passphraseSignup;
    Message loginMethods;
};

// In the order the screens' tables list them; an empty cell falls back to
// the screen's generic line with the code.
const Row kRows[] = {
    {"invalid_credentials", TARVEX_MESSAGE(errInvalidCredentials), TARVEX_MESSAGE(pliInvalidCredentials), {}, {}},
    {"device_limit_reached", TARVEX_MESSAGE(errDeviceLimit), {}, TARVEX_MESSAGE(psuErrorDeviceLimit), {}},
    {"refresh_rejected", TARVEX_MESSAGE(errSessionExpired), {}, {}, {}},
    {"email_taken", TARVEX_MESSAGE(emailAlreadyRegistered), {}, {}, TARVEX_MESSAGE(amEmailTaken)},
    {"weak_password", TARVEX_MESSAGE(passwordTooWeak), {}, {}, {}},
    {"server_url_missing", TARVEX_MESSAGE(errServerUnreachable), TARVEX_MESSAGE(pliErrorServerUrlMissing),
     TARVEX_MESSAGE(psuErrorServerUrlMissing), {}},
    {"network_error", TARVEX_MESSAGE(errNetworkError), TARVEX_MESSAGE(pliErrorNetwork),
     TARVEX_MESSAGE(psuErrorNetwork), {}},
    {"server_error", TARVEX_MESSAGE(errServerError), TARVEX_MESSAGE(pliErrorServer), TARVEX_MESSAGE(psuErrorServer),
     {}},
    {"unexpected_error", TARVEX_MESSAGE(errUnexpectedError), {}, {}, {}},
    {"last_auth_method", {}, {}, {}, TARVEX_MESSAGE(amLastAuthMethod)},
};

Message cell(const Row& row, Screen screen)
{
    switch (screen) {
    case Screen::EmailForm:
        return row.emailForm;
    case Screen::PassphraseLogin:
        return row.passphraseLogin;
    case Screen::PassphraseSignup:
        return row.passphraseSignup;
    case Screen::AuthMethods:
        return row.loginMethods;
    }
    return {};
}

} // namespace

// Compares the code exactly, case included, and stops at the first matching row even if its cell
// is empty, so an unknown code and an empty cell both give a null message.
Message errorMessage(Screen screen, const QString& code)
{
    for (const Row& row : kRows) {
        if (code == QLatin1String(row.code))
            return cell(row, screen);
    }
    return {};
}

QString errorText(Screen screen, const QString& code, const AppLocalizations& m)
{
    const Message known = errorMessage(screen, code);
    if (!known.isNull())
        return known.text(m);
    // Example: weak_password has no cell for PassphraseLogin, so the result is pliLoginFailed with
    // that code; for AuthMethods it is an empty string.
    switch (screen) {
    case Screen::EmailForm:
        return m.errLoginFailedGeneric(code);
    case Screen::PassphraseLogin:
        return m.pliLoginFailed(code);
    case Screen::PassphraseSignup:
        return m.psuErrorGeneric(code);
    case Screen::AuthMethods:
        break;
    }
    return {};
}

} // namespace tarvex::signin
