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

FieldError validateSignUpPassword(const QString& text)
{
    if (text.isEmpty())
        return FieldError::Required;
    return text.size() < 8 ? FieldError::PasswordTooWeak : FieldError::None;
}

QString errorMessageKey(const QString& code)
{
    static const struct {
        const char* code;
        const char* key;
    } kTable[] = {
        {"invalid_credentials", "errInvalidCredentials"},
        {"device_limit_reached", "errDeviceLimit"},
        {"refresh_rejected", "errSessionExpired"},
        {"email_taken", "emailAlreadyRegistered"},
        {"weak_password", "passwordTooWeak"},
        {"server_url_missing", "errServerUnreachable"},
        {"network_error", "errNetworkError"},
        {"server_error", "errServerError"},
        {"unexpected_error", "errUnexpectedError"},
    };
    for (const auto& row : kTable) {
        if (code == QLatin1String(row.code))
            return QString::fromLatin1(row.key);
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
