/*
 * Paints a list of byte values as rounded bars, with an optional dashed guide at the top. Setters
 * store a changed value, emit its signal and schedule a repaint; the bar geometry is computed
 * afresh from the item's current size on each paint.
 */
#include "ui/screens/stats/UsageBarChart.h"

#include "ui/screens/stats/StatsFormat.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvex {

UsageBarChart::UsageBarChart(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

QVariantList UsageBarChart::values() const
{
    QVariantList out;
    for (qint64 v : values_)
        out.push_back(v);
    return out;
}

void UsageBarChart::setValues(const QVariantList& values)
{
    QList<qint64> next;
    // A variant that can't be converted to a number counts as 0. The comparison below works on the
    // converted values.
    for (const QVariant& v : values)
        next.push_back(v.toLongLong());
    if (next == values_)
        return;
    values_ = std::move(next);
    Q_EMIT valuesChanged();
    update();
}

void UsageBarChart::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    Q_EMIT colorChanged();
    update();
}

void UsageBarChart::setGuideColor(const QColor& color)
{
    if (color == guideColor_)
        return;
    guideColor_ = color;
    Q_EMIT colorChanged();
    update();
}

QString UsageBarChart::peakText() const
{
    qint64 largest = 0;
    for (qint64 v : values_)
        largest = std::max(largest, v);
    return largest > 0 ? stats::formatBytes(largest) : QString();
}

void UsageBarChart::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // A default QColor is invalid, so no guide appears until a colour is set. An empty peak text
    // means no value above 0, the same case in which chartBars returns nothing.
    if (guideColor_.isValid() && !peakText().isEmpty()) {
        // The height the peak's label stands for.
        painter->setPen(QPen(guideColor_, 1, Qt::DashLine));
        // The half-pixel offset centres the 1-wide line on the top pixel row, where the tallest
        // bar ends.
        painter->drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
    // Drops the dashed guide pen, which would otherwise outline the bars.
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    for (const QRectF& bar : stats::chartBars(values_, width(), height()))
        painter->drawRoundedRect(bar, 2, 2);
}

} // namespace tarvex

#include "moc_UsageBarChart.cpp"
