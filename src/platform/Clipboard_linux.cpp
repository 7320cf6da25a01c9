#include "platform/Clipboard.h"

#include <QMimeData>

namespace tarvex {

// The hint that KDE's Klipper and the other clipboard managers that follow
// it read: a text marked "secret" stays out of their history.
void Clipboard::markSecret(QMimeData& data)
{
    data.setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
}

} // namespace tarvex
