#pragma once
// A QR code drawn from a text: byte mode, error correction level L, the
// smallest version that holds the text. Black square modules on a white
// (optionally rounded) square, in the light and the dark theme alike, with a
// quiet margin around the modules.
//
//   QrCodeItem { text: vm.payload; width: 240; height: 240; margin: 10; radius: 12 }

#include <QByteArray>
#include <QQuickPaintedItem>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QImage;
class QPainter;

namespace tarvex {

// The modules of a QR code, row by row; true is dark.
struct QrMatrix {
    int size = 0;   // modules per side
    int version = 0;
    QVector<bool> dark;

    bool at(int x, int y) const { return dark[y * size + x]; }
};

// The code of `data` in byte mode at level L and the smallest version; none
// when it does not fit into the largest version.
std::optional<QrMatrix> encodeQr(const QByteArray& data);

// Draws `matrix` into `area`: white behind it (a rounded box when `radius` is
// above 0), the modules inside `margin`, each module edge on a whole pixel so
// neighbouring modules meet without seams.
void paintQr(QPainter& painter, const QRectF& area, const QrMatrix* matrix, qreal margin, qreal radius);

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // False when the text is empty or too long for a QR code (then only the white box shows).
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
    // Modules per side of the code drawn; 0 without one.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    qreal margin() const { return margin_; }
    void setMargin(qreal margin);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool valid() const { return matrix_.has_value(); }
    int modules() const { return matrix_ ? matrix_->size : 0; }

    void paint(QPainter* painter) override;
    // The item as drawn, at its own size (for tests and for saving).
    QImage toImage() const;

Q_SIGNALS:
    void textChanged();
    void marginChanged();
    void radiusChanged();

private:
    QString text_;
    qreal margin_ = 10;
    qreal radius_ = 0;
    std::optional<QrMatrix> matrix_;
};

} // namespace tarvex
