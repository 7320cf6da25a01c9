/*
 * Paints a small flag picked by language code, with shapes sized as fractions of the given width
 * and height so that it scales. The item holds the code and corner radius; their setters store,
 * signal and ask for a repaint. paint() then clips to the rounded corners and hands over to
 * paintLocaleFlag(), which picks one helper. Apart from the three-band flags, the helpers fill the
 * whole area first and layer shapes over it, so their drawing order matters.
 */
#include "ui/LocaleFlag.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tarvex {

namespace {

void bands(QPainter& p, qreal w, qreal h, QColor top, QColor middle, QColor bottom)
{
    const qreal band = h / 3;
    p.fillRect(QRectF(0, 0, w, band), top);
    p.fillRect(QRectF(0, band, w, band), middle);
    // The last band takes whatever height is left, so rounding in the division cannot leave a
    // strip uncovered at the bottom.
    p.fillRect(QRectF(0, 2 * band, w, h - 2 * band), bottom);
}

void unionFlag(QPainter& p, qreal w, qreal h)
{
    const QColor red = QColor::fromRgba(0xFFC8102E);
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0xFF012169));
    const QLineF d1(0, 0, w, h), d2(w, 0, 0, h);
    // Each red diagonal is half as wide as the white one under it: at h = 100, 10 on 20 leaves 5
    // of white on both sides. The diagonals come before the upright cross, which covers the point
    // where they meet.
    p.setPen(QPen(Qt::white, 0.2 * h, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(d1);
    p.drawLine(d2);
    p.setPen(QPen(red, 0.1 * h, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(d1);
    p.drawLine(d2);
    p.setPen(Qt::NoPen);
    // Both white bars go down before either red one, or the second white bar would cut through the
    // red cross. Upright, white spans 0.42w to 0.58w and red 0.45w to 0.55w, leaving 0.03w of
    // white at each side.
    p.fillRect(QRectF(0.42 * w, 0, 0.16 * w, h), Qt::white);
    p.fillRect(QRectF(0, 0.37 * h, w, 0.26 * h), Qt::white);
    p.fillRect(QRectF(0.45 * w, 0, 0.10 * w, h), red);
    p.fillRect(QRectF(0, 0.42 * h, w, 0.16 * h), red);
}

QPainterPath star(QPointF centre, qreal r)
{
    QPainterPath path;
    for (int i = 0; i < 5; ++i) {
        // Y grows downward, so starting at minus a quarter turn puts the first point straight
        // above the centre, at (x, y - r). Outer points follow every 72 degrees, each with an
        // inner point 36 degrees further on; 0.382 is the ratio that keeps a five-pointed star's
        // edges straight.
        const qreal a = 2 * std::numbers::pi * i / 5 - std::numbers::pi / 2;
        const QPointF outer(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        const qreal b = a + std::numbers::pi / 5;
        const QPointF inner(centre.x() + 0.382 * r * std::cos(b), centre.y() + 0.382 * r * std::sin(b));
        if (i == 0)
            path.moveTo(outer);
        else
            path.lineTo(outer);
        path.lineTo(inner);
    }
    path.closeSubpath();
    return path;
}

void chineseFlag(QPainter& p, qreal w, qreal h)
{
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0xFFDE2910));
    const QColor yellow = QColor::fromRgba(0xFFFFDE00);
    struct Star { qreal x, y, r; };
    // x is a fraction of the width, but y and r are fractions of the height, so the stars keep
    // their shape at any aspect ratio.
    const Star stars[] = {{0.17, 0.25, 0.18}, {0.35, 0.10, 0.06}, {0.42, 0.22, 0.06}, {0.42, 0.40, 0.06}, {0.35, 0.52, 0.06}};
    for (const Star& s : stars)
        p.fillPath(star(QPointF(s.x * w, s.y * h), s.r * h), yellow);
}

void kazakhFlag(QPainter& p, qreal w, qreal h)
{
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0xFF00AFCA));
    const QColor gold = QColor::fromRgba(0xFFFEC50C);
    const QPointF c(0.5 * w, 0.45 * h);
    const qreal s = 0.16 * h;
    p.setPen(QPen(gold, 0.03 * h));
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * std::numbers::pi / 8;
        const QPointF dir(std::cos(a), std::sin(a));
        // Sixteen rays, 22.5 degrees apart, start outside the disc: at h = 100 the disc's radius
        // is 16 and the rays run from 19.2 to 27.2.
        p.drawLine(c + dir * 1.2 * s, c + dir * 1.7 * s);
    }
    // Without this the ray pen would also outline the disc and make it larger than s.
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(c, s, s);
}

void fallbackTile(QPainter& p, qreal w, qreal h, const QString& code)
{
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0xFF64748B));
    const QString label = code.isEmpty() ? QStringLiteral("?") : code.left(2).toUpper();
    QFont font = p.font();
    // A font's pixel size must be above zero, and a very small tile would round to 0.
    font.setPixelSize(std::max(1, int(std::lround(0.5 * h))));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setLayoutDirection(Qt::LeftToRight);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(label);
    const qreal textHeight = metrics.height();
    // The point given to drawText is the baseline, so the ascent is added to the top of the
    // centred text box.
    p.drawText(QPointF((w - textWidth) / 2, (h - textHeight) / 2 + metrics.ascent()), label);
}

} // namespace

void paintLocaleFlag(QPainter& painter, const QSizeF& size, const QString& code)
{
    const qreal w = size.width(), h = size.height();
    // The helpers change pen, brush and font; saving here gives the caller its painter back as it
    // was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Codes match exactly, so "en-GB" is not "en" and gets the tile, labelled "EN".
    if (code == QLatin1String("ru"))
        bands(painter, w, h, Qt::white, QColor::fromRgba(0xFF0039A6), QColor::fromRgba(0xFFD52B1E));
    else if (code == QLatin1String("fa"))
        bands(painter, w, h, QColor::fromRgba(0xFF239F40), Qt::white, QColor::fromRgba(0xFFDA0000));
    else if (code == QLatin1String("en"))
        unionFlag(painter, w, h);
    else if (code == QLatin1String("zh"))
        chineseFlag(painter, w, h);
    else if (code == QLatin1String("kk"))
        kazakhFlag(painter, w, h);
    else
        fallbackTile(painter, w, h, code);
    painter.restore();
}

LocaleFlag::LocaleFlag(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(28);
    setImplicitHeight(28 * 0.7);
}

void LocaleFlag::setCode(const QString& code)
{
    if (code == code_)
        return;
    code_ = code;
    Q_EMIT codeChanged();
    update();
}

void LocaleFlag::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    update();
}

void LocaleFlag::paint(QPainter* painter)
{
    const QSizeF size(width(), height());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), radius_, radius_);
    painter->setClipPath(clip);
    paintLocaleFlag(*painter, size, code_);
}

} // namespace tarvex

#include "moc_LocaleFlag.cpp"
