#include "ui/screens/qrlogin/QrLoginRules.h"

#include <QByteArray>
#include <QUrl>

namespace tarvex::qrlogin {

QString payload(const QString& nonce)
{
    // toPercentEncoding keeps exactly the unreserved characters; a space then
    // reads "%20", which query-component encoding writes as "+".
    QByteArray encoded = QUrl::toPercentEncoding(nonce);
    encoded.replace("%20", "+");
    return QStringLiteral("tarvex-login://?n=") + QString::fromLatin1(encoded);
}

int countdownSeconds(qint64 remainingMs)
{
    if (remainingMs <= 0)
        return 0;
    return int(remainingMs / 1000);
}

} // namespace tarvex::qrlogin
