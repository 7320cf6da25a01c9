#pragma once
// A picture of the QR code of `text` on a grey ground, as a camera or a
// saved screenshot would hand it over; saved as `dir/name`, whose path is
// returned.

#include "ui/widgets/QrCodeItem.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

namespace tarvex::test {

inline QString writeQrPicture(const QString& dir, const QString& name, const QString& text)
{
    QrCodeItem item;
    item.setSize(QSizeF(220, 220));
    item.setText(text);
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor(0x70, 0x70, 0x70));
    QPainter p(&image);
    p.drawImage(40, 40, item.toImage());
    p.end();
    const QString path = dir + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

} // namespace tarvex::test
