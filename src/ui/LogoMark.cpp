/*
 * Draws the logo mark in layers: the dark rounded square, three open arcs, then the centre dot.
 * Arcs and dot share one colour, and setColor() schedules a repaint when it changes.
 */
#include "ui/LogoMark.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvex {

namespace {
constexpr double kSweep = 4.869468613064179; // 279 degrees
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
} // namespace

LogoMark::LogoMark(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The number is read as ARGB, alpha first: an opaque green.
    setColor(QColor::fromRgba(0xFF00E676));
}

void LogoMark::setColor(const QColor& color)
{
    // Repaint only when the colour really changes.
    if (color == color_)
        return;
    color_ = color;
    update();
    Q_EMIT colorChanged();
}

void LogoMark::paint(QPainter* p)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(0xFF1A1A2E));
    p->drawRoundedRect(QRectF(0, 0, w, h), 0.26 * w, 0.26 * h);

    // Arc and dot sizes are in units of 1/1024 of the width: at w = 256, u is 0.25 and the outer
    // arc's radius is 93.
    const double u = w / 1024.0;
    const QPointF c(w / 2, h / 2);
    QPen pen(color_, 0.075 * w, Qt::SolidLine, Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Angles run clockwise on screen; QPainter's run counter-clockwise.
    const struct {
        double radius;
        double start;
    } arcs[] = {{372, -0.873}, {252, 0.698}, {132, 2.269}};
    for (const auto& a : arcs) {
        const double r = a.radius * u;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        QPainterPath path;
        path.arcMoveTo(box, -a.start * kDegreesPerRadian);
        // Negating both angles turns clockwise values into QPainter's sense. The first arc starts
        // at about +50 degrees, upper right, and sweeps 279 degrees clockwise, leaving an 81
        // degree gap at the top.
        path.arcTo(box, -a.start * kDegreesPerRadian, -kSweep * kDegreesPerRadian);
        p->drawPath(path);
    }
    p->setPen(Qt::NoPen);
    p->setBrush(color_);
    p->drawEllipse(c, 55 * u, 55 * u);
}

} // namespace tarvex

#include "moc_LogoMark.cpp"
