#pragma once
// The usage screen's bar chart of a period's series, painted in one colour,
// with a guide line at the top that `peakText` names: the tallest bar's value.

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class UsageBarChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor guideColor READ guideColor WRITE setGuideColor NOTIFY colorChanged)
    Q_PROPERTY(QString peakText READ peakText NOTIFY valuesChanged)

public:
    explicit UsageBarChart(QQuickItem* parent = nullptr);

    QVariantList values() const;
    // Paints again only when the list or the colour differ.
    void setValues(const QVariantList& values);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor guideColor() const { return guideColor_; }
    void setGuideColor(const QColor& color);
    // The largest value as the usage screen writes bytes; empty without bars.
    QString peakText() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void valuesChanged();
    void colorChanged();

private:
    QList<qint64> values_;
    QColor color_;
    QColor guideColor_;
};

} // namespace tarvex
