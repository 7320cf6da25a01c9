#pragma once
// The usage screen's bar chart of a period's series, painted in one colour.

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

public:
    explicit UsageBarChart(QQuickItem* parent = nullptr);

    QVariantList values() const;
    // Paints again only when the list or the colour differ.
    void setValues(const QVariantList& values);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void valuesChanged();
    void colorChanged();

private:
    QList<qint64> values_;
    QColor color_;
};

} // namespace tarvex
