#pragma once
// A small painted flag for an interface language ("en", "ru", "zh", "fa",
// "kk"); any other code gets a grey tile with its letters. Drawn from simple
// shapes, no image files. Its height is 0.7 of its width.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace tarvex {

// Paints the flag of `code` over (0, 0)-(size), unclipped.
void paintLocaleFlag(QPainter& painter, const QSizeF& size, const QString& code);

class LocaleFlag : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    // The corner radius of the clip.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit LocaleFlag(QQuickItem* parent = nullptr);

    QString code() const { return code_; }
    void setCode(const QString& code);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void codeChanged();
    void radiusChanged();

private:
    QString code_;
    qreal radius_ = 3;
};

} // namespace tarvex
