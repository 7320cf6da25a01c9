#pragma once
// The rules of the anonymous-account screens, apart from the views: the
// account-number formatter and the credentials file (the error
// codes' texts are in login/SignInErrors.h).

#include "ui/Messages.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvex::passphrase {

// The account-number field as typed: upper-cased, only "A" to "Z" and "2" to
// "7" kept, at most eight characters, a dash after the fourth when more follow.
QString formatAccountNumber(const QString& text);

// "required" when the text is empty after removing surrounding white space,
// else the empty text: the sign-in forms' fixed English error, the same in
// every interface language.
QString requiredError(const QString& text);

// "tarvex-account-" + the account number reduced to A-Z, a-z, 0-9 and "-" + ".txt".
QString credentialsFileName(const QString& accountNumber);

// The folder the credentials file goes to: the downloads folder when it is
// known and exists, else the documents folder when it is known; none else.
std::optional<QString> credentialsFolder(const std::optional<QString>& downloads,
                                         const std::optional<QString>& documents);

// Replaces `path` with `body` atomically (a temporary file beside it, flushed
// to disk, then renamed over). The failure's description, or none on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& body);

} // namespace tarvex::passphrase
