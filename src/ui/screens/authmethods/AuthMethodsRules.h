#pragma once
// The rules of the login-methods screen, apart from the view: the rows read
// from the profile, the e-mail dialog's validation and the failure texts.

#include "backend/AccountRecords.h"
#include "ui/Messages.h"

#include <QString>

#include <exception>
#include <optional>

namespace tarvex {

class AppLocalizations;

namespace authmethods {

struct Rows {
    bool passphraseLinked = false;
    bool emailLinked = false;
    QString emailSubtitle;   // the address, only when linked and not empty
    bool googleLinked = false;
};
// An absent profile counts as nothing linked.
Rows rowsOf(const std::optional<MeResponse>& me);

// The e-mail dialog: the message key of a field's error, empty when valid.
Message emailErrorMessage(const QString& email);       // absent or no "@": amInvalidEmail
Message passwordErrorMessage(const QString& password); // fewer than 8 characters: amPasswordTooShort

// The notice for a failed action.
QString actionErrorText(std::exception_ptr failure, const AppLocalizations& messages);

} // namespace authmethods
} // namespace tarvex
