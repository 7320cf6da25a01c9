#pragma once
// The rules of the sign-in screen, apart from the view: the fields'
// validation and the language code of sign-in requests. The texts of the
// flows' error codes are in SignInErrors.h, shared by every sign-in screen.

#include "ui/Messages.h"

#include <QString>

namespace tarvex::login {

// Field errors. "invalid" and "required" are fixed English texts, the same
// in every interface language, like the fields' labels "Email" and
// "Password"; the weak-password error is a message of the catalogue.
enum class FieldError { None, Invalid, Required, PasswordTooWeak };
inline constexpr char kInvalidText[] = "invalid";
inline constexpr char kRequiredText[] = "required";
// The text shown under the field; passwordTooWeak in the language of `messages`.
QString fieldErrorText(FieldError error, const AppLocalizations& messages);

// An absent value or one without "@" is invalid (the text is not trimmed first).
FieldError validateEmail(const QString& text);
// Sign-in: empty is required; anything else passes.
FieldError validateSignInPassword(const QString& text);
// Sign-up: empty is required; fewer than 8 characters is too weak.
FieldError validateSignUpPassword(const QString& text);

// The language code sent with sign-in requests: "ru", "en", "zh" or "fa",
// else the empty text (Kazakh included).
QString signInLanguageCode(const QString& localeName);

} // namespace tarvex::login
