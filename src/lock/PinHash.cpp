/*
 * Checks a PIN's form, makes salts, computes digests and compares them. hashPin() gives the same
 * digest only for the same salt and PIN, so a salt has to be kept as long as its digest.
 */
#include "lock/PinHash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace tarvex {

bool validPinFormat(const QString& pin)
{
    if (pin.size() < 4 || pin.size() > 6)
        return false;
    for (QChar c : pin) {
        // QChar::isDigit() would also accept the digits of other scripts, so the range is tested
        // directly.
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    return true;
}

QString newPinSalt()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QString hashPin(const QString& pin, const QString& salt)
{
    const QByteArray digest = QCryptographicHash::hash((salt + u':' + pin).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // Texts of unequal length are told apart at once; digests from hashPin() all have 64
    // characters.
    if (a.size() != b.size())
        return false;
    volatile unsigned char diff = 0; // volatile: no early exit
    for (qsizetype i = 0; i < a.size(); ++i)
        diff = static_cast<unsigned char>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

} // namespace tarvex
