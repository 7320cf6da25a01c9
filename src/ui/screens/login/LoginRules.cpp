/*
 * Judges the text of the sign-in and sign-up fields, words the resulting errors and reduces a
 * locale name to a language code. A validator returns only a FieldError, and the wording is left
 * to fieldErrorText(), so a stored error can follow a change of language.
 */
#include "ui/screens/login/LoginRules.h"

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

QString fieldErrorText(FieldError error, const AppLocalizations& messages)
{
    switch (error) {
    case FieldError::None:
        return {};
    case FieldError::Invalid:
        return QString::fromLatin1(kInvalidText);
    case FieldError::Required:
        return QString::fromLatin1(kRequiredText);
    case FieldError::PasswordTooWeak:
        return messages.passwordTooWeak();
    }
    return {};
}

QString signInLanguageCode(const QString& localeName)
{
    // Cuts at the first "_" or "-" and lowers the case: "zh_CN" and "ZH-Hans" both give "zh",
    // while "kk_KZ" gives "kk" and so the empty text.
    const QString lang = localeName.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    for (const char* ok : {"ru", "en", "zh", "fa"}) {
        if (lang == QLatin1String(ok))
            return lang;
    }
    return {};
}

} // namespace tarvex::login
