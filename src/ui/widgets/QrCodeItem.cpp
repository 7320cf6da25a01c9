/*
 * Encodes text as a QR code with libqrencode and paints it in a Qt Quick item. setText() encodes
 * once and keeps the matrix; paint() and toImage() both go through paintQr(), so the screen and
 * the exported image share one geometry. Without a matrix, for empty text or text that cannot be
 * encoded, only the light background is drawn.
 */
#include "ui/widgets/QrCodeItem.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace tarvex {

namespace {

// The fixed colours of a QR code: readers expect dark modules on light.
constexpr QRgb kDark = 0xFF000000;
constexpr QRgb kLight = 0xFFFFFFFF;

// The library allocates the code, so it must be released with QRcode_free and not with delete.
struct QrCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

std::optional<QrMatrix> encodeQr(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    // Version 0 asks for the smallest version that holds the data; encodeData
    // always uses byte mode.
    std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_L));
    // Null when encoding fails, for example when the data is too long for the largest version.
    if (!code)
        return std::nullopt;
    QrMatrix m;
    m.size = code->width;
    m.version = code->version;
    m.dark.resize(qsizetype(m.size) * m.size);
    // Modules lie row by row, one byte each. Only the lowest bit is the colour; the others
    // describe the kind of module and must be masked off.
    for (int i = 0; i < m.size * m.size; ++i)
        m.dark[i] = (code->data[i] & 0x01) != 0;
    return m;
}

void paintQr(QPainter& p, const QRectF& area, const QrMatrix* matrix, qreal margin, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    p.setBrush(QColor::fromRgba(kLight));
    if (radius > 0)
        p.drawRoundedRect(area, radius, radius);
    else
        p.drawRect(area);
    if (matrix && matrix->size > 0) {
        // The code is a centred square with the margin kept on the shorter side: an area of 200 by
        // 240 with margin 10 gives side 180, left 10 and top 30.
        const qreal side = std::min(area.width(), area.height()) - 2 * margin;
        if (side > 0) {
            const qreal scale = side / matrix->size;
            const qreal left = area.left() + (area.width() - side) / 2;
            const qreal top = area.top() + (area.height() - side) / 2;
            // Edges are rounded, not widths, so neighbouring modules share an edge without gaps.
            // With origin 10 and scale 8.57 the edges are 10, 19 and 27, so the widths are 9 and
            // 8.
            auto edge = [scale](qreal origin, int i) { return std::round(origin + i * scale); };
            // Smoothing served the rounded background only; modules need hard edges.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(QColor::fromRgba(kDark));
            for (int y = 0; y < matrix->size; ++y) {
                const qreal y0 = edge(top, y);
                const qreal y1 = edge(top, y + 1);
                for (int x = 0; x < matrix->size; ++x) {
                    if (!matrix->at(x, y))
                        continue;
                    // Runs of dark modules in a row become one rectangle.
                    int end = x + 1;
                    while (end < matrix->size && matrix->at(end, y))
                        ++end;
                    const qreal x0 = edge(left, x);
                    const qreal x1 = edge(left, end);
                    p.drawRect(QRectF(x0, y0, x1 - x0, y1 - y0));
                    // The loop adds one, so the scan goes on at end, which is light or past the
                    // row.
                    x = end - 1;
                }
            }
        }
    }
    p.restore();
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Rounded corners leave pixels unpainted, so the item must not claim to fill its whole area.
    setOpaquePainting(false);
}

void QrCodeItem::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // A failed encoding clears the matrix, so the code of the previous text does not stay visible.
    matrix_ = encodeQr(text.toUtf8());
    update();
    Q_EMIT textChanged();
}

void QrCodeItem::setMargin(qreal margin)
{
    if (qFuzzyCompare(margin, margin_))
        return;
    margin_ = margin;
    update();
    Q_EMIT marginChanged();
}

void QrCodeItem::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    update();
    Q_EMIT radiusChanged();
}

void QrCodeItem::paint(QPainter* painter)
{
    paintQr(*painter, QRectF(0, 0, width(), height()), matrix_ ? &*matrix_ : nullptr, margin_, radius_);
}

QImage QrCodeItem::toImage() const
{
    // Rounded up so that a fractional size is not cut off: 120.4 becomes 121. At least 1, because
    // an image of size 0 is null and cannot be painted on.
    QImage image(qMax(1, int(std::ceil(width()))), qMax(1, int(std::ceil(height()))), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and those outside the rounded corners are not painted
    // later.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintQr(p, QRectF(0, 0, width(), height()), matrix_ ? &*matrix_ : nullptr, margin_, radius_);
    p.end();
    return image;
}

} // namespace tarvex

#include "moc_QrCodeItem.cpp"
