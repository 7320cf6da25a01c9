/*
 * Holds the checks of the sign-in and sign-up fields and two lookups: from an error code to its
 * message, and from a locale name to a language code. The functions keep no state, and an unknown
 * code or language gives an empty result rather than a guess.
 */
#include "ui/screens/login/LoginForm.h"

#include <QLocale>

namespace tarvex::login {

FieldError validateEmail(const QString& text)
{
    return text.contains(u'@') ? FieldError::None : FieldError::Invalid;
}

FieldError validateSignInPassword(const QString& text)
{
    return text.isEmpty() ? FieldError::Required : FieldError::None;
}

// Emptiness is tested first, as an empty text is also shorter than 8: "" is Required, seven
// characters are PasswordTooWeak, eight pass.
FieldError validateSignUpPassword(const QString& text)
{
    if (text.isEmpty())
        return FieldError::Required;
    return text.size() < 8 ? FieldError::PasswordTooWeak : FieldError::None;
}

Message errorMessage(const QString& code)
{
    static const struct {
        const char* code;
        Message key;
    } kTable[] = {
        {"invalid_credentials", TARVEX_MESSAGE(errInvalidCredentials)},
        {"device_limit_reached", TARVEX_MESSAGE(errDeviceLimit)},
        {"refresh_rejected", TARVEX_MESSAGE(errSessionExpired)},
        {"email_taken", TARVEX_MESSAGE(emailAlreadyRegistered)},
        {"weak_password", TARVEX_MESSAGE(passwordTooWeak)},
        {"server_url_missing", TARVEX_MESSAGE(errServerUnreachable)},
        {"network_error", TARVEX_MESSAGE(errNetworkError)},
        {"server_error", TARVEX_MESSAGE(errServerError)},
        {"unexpected_error", TARVEX_MESSAGE(errUnexpectedError)},
    };
    // The comparison is exact and case-sensitive; a code without a row falls through to the empty
    // Message.
    for (const auto& row : kTable) {
        if (code == QLatin1String(row.code))
            return row.key;
    }
    return {};
}

QString signInLanguageCode(const QString& localeName)
{
    const QString lang = localeName.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    for (const char* ok : {"ru", "en", "zh", "fa"}) {
        if (lang == QLatin1String(ok))
            return lang;
    }
    return {};
}

} // namespace tarvex::login
