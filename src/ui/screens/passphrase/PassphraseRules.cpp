/*
 * Holds the text and path rules of the account-number screens and the write of the credentials
 * file. The functions keep no state between calls, and the write reports failure through its
 * return value.
 */
#include "ui/screens/passphrase/PassphraseRules.h"

#include "platform/PrivateFiles.h"
#include "ui/screens/login/LoginRules.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tarvex::passphrase {

namespace {
constexpr int kAccountNumberLength = 8;
constexpr int kDashAfter = 4;
} // namespace

QString formatAccountNumber(const QString& text)
{
    // Upper-casing comes before filtering, because it can turn a character outside the set into
    // kept letters: "ß" becomes "SS".
    const QString upper = text.toUpper();
    QString kept;
    kept.reserve(kAccountNumberLength + 1);
    for (const QChar c : upper) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'2' && u <= u'7'))
            kept.append(c);
        if (kept.size() == kAccountNumberLength)
            break;
    }
    // The filter dropped any dash typed, so formatting a formatted number changes nothing:
    // "abcd-2345x" gives "ABCD-2345", "abcde" gives "ABCD-E", and "abcd" stays "ABCD" without a
    // dash.
    if (kept.size() > kDashAfter)
        kept.insert(kDashAfter, QLatin1Char('-'));
    return kept;
}

QString requiredError(const QString& text)
{
    return text.trimmed().isEmpty() ? QString::fromLatin1(login::kRequiredText) : QString();
}

QString credentialsFileName(const QString& accountNumber)
{
    // Dropping all other characters keeps path separators and dots out of the name.
    QString reduced;
    for (const QChar c : accountNumber) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-')
            reduced.append(c);
    }
    return QStringLiteral("tarvex-account-") + reduced + QStringLiteral(".txt");
}

std::optional<QString> credentialsFolder(const std::optional<QString>& downloads,
                                         const std::optional<QString>& documents)
{
    if (downloads && !downloads->isEmpty() && QFileInfo(*downloads).isDir())
        return downloads;
    if (documents && !documents->isEmpty())
        return documents;
    return std::nullopt;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& body)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The passphrase is in the clear: no other user of the machine reads it.
    if (!makeOwnerOnly(file)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // The body is written after the owner-only step, so the passphrase is not in the file before
    // that succeeds. A short write counts as a failure, and cancelling leaves the old file in
    // place.
    if (file.write(body) != body.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // commit() flushes to disk before it renames the temporary file over the old one.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace tarvex::passphrase
