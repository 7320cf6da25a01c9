// The drawn QR code reads back as its text with a real decoder, at the
// smallest version of level L, in black and white only.

#include "ui/widgets/QrCodeItem.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <ZXing/ReadBarcode.h>

using namespace tarvex;

namespace {

// Renders a QrCodeItem to an image and judges it from outside. drawn() configures a fresh item and
// returns its picture, decode() passes that to ZXing, and Decoded carries back the validity, text
// and error-correction level. Slots whose twin ends in _data run once for each row that twin adds.
// The version checks bypass drawing and inspect the matrix from encodeQr, while the colour and
// empty-text checks read pixels directly.
struct Decoded {
    bool valid = false;
    QString text;
    QString ecLevel;
};

Decoded decode(const QImage& drawn)
{
    // One byte per pixel, as ImageFormat::Lum expects. The view only points into this image, so
    // the image has to stay alive until ReadBarcode returns.
    const QImage image = drawn.convertToFormat(QImage::Format_Grayscale8);
    // QImage pads each line to a multiple of four bytes, so a 157-pixel line takes 160. Without
    // the explicit stride the rows would be read skewed.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return {result.isValid(), QString::fromStdString(result.text()), QString::fromStdString(result.ecLevel())};
}

QImage drawn(const QString& text, qreal side = 240, qreal margin = 10, qreal radius = 0)
{
    QrCodeItem item;
    item.setSize(QSizeF(side, side));
    item.setMargin(margin);
    item.setRadius(radius);
    item.setText(text);
    return item.toImage();
}

} // namespace

class QrCodeItemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnCodeDecodesToItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("sign-in link") << QStringLiteral("tarvex-login://?n=a+b%2Fc") << 240.0 << 12.0;
        QTest::newRow("referral link")
            << QStringLiteral("https://tarvex.example/app/en/sign-up?ref=FRIEND-2026") << 200.0 << 0.0;
        QTest::newRow("non-ASCII") << QStringLiteral("ключ 钥匙 کلید") << 240.0 << 0.0;
        // 16 characters repeated 20 times make 320 bytes, far beyond the small versions in the
        // capacity table below.
        QTest::newRow("long text") << QString(QStringLiteral("0123456789abcdef")).repeated(20) << 240.0 << 0.0;
        // A margin of 10 on both sides leaves 137 pixels. The 19 bytes need version 2, which is 25
        // modules wide, so a module gets about 5.48 pixels.
        QTest::newRow("module width not a whole pixel") << QStringLiteral("tarvex-login://?n=x") << 157.0 << 0.0;
    }
    void drawnCodeDecodesToItsText()
    {
        QFETCH(QString, text);
        QFETCH(qreal, side);
        QFETCH(qreal, radius);
        const Decoded d = decode(drawn(text, side, 10, radius));
        QVERIFY2(d.valid, qPrintable(text));
        QCOMPARE(d.text, text);
        QCOMPARE(d.ecLevel, QStringLiteral("L"));
    }

    // Byte-mode capacities at level L: 17 bytes in version 1, 32 in 2, 53 in 3.
    void smallestVersionThatHoldsTheText_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("version");
        QTest::newRow("1 byte") << 1 << 1;
        QTest::newRow("17 bytes") << 17 << 1;
        QTest::newRow("18 bytes") << 18 << 2;
        QTest::newRow("32 bytes") << 32 << 2;
        QTest::newRow("33 bytes") << 33 << 3;
        QTest::newRow("53 bytes") << 53 << 3;
        QTest::newRow("54 bytes") << 54 << 4;
    }
    void smallestVersionThatHoldsTheText()
    {
        QFETCH(int, bytes);
        QFETCH(int, version);
        // Upper-case letters and digits would fit alphanumeric mode; byte mode must be kept.
        const auto m = encodeQr(QByteArray(bytes, 'A'));
        QVERIFY(m);
        QCOMPARE(m->version, version);
        // Each version adds four modules per side: version 1 has 21, version 4 has 33.
        QCOMPARE(m->size, 17 + 4 * version);
    }

    void onlyBlackAndWhite()
    {
        const QImage image = drawn(QStringLiteral("tarvex-login://?n=abc"), 240, 10, 0);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        }
        // Equality of the sets works both ways: one grey edge pixel adds a third colour, and a
        // blank picture lacks black.
        QCOMPARE(colours, (QSet<QRgb>{0xFF000000, 0xFFFFFFFF}));
        // The quiet margin stays white.
        for (int i = 0; i < 240; ++i) {
            // Five pixels in is the middle of the 10-pixel margin; row 234 is the matching place
            // at the bottom.
            QCOMPARE(image.pixel(i, 5), QRgb(0xFFFFFFFF));
            QCOMPARE(image.pixel(5, i), QRgb(0xFFFFFFFF));
            QCOMPARE(image.pixel(i, 234), QRgb(0xFFFFFFFF));
        }
    }

    void emptyOrTooLongTextDrawsNoCode()
    {
        QrCodeItem item;
        item.setSize(QSizeF(100, 100));
        QVERIFY(!item.valid());
        // Version 40, the largest, holds 2953 bytes at level L, so 3000 fit nowhere.
        item.setText(QString(3000, QLatin1Char('x')));
        QVERIFY(!item.valid());
        QCOMPARE(item.modules(), 0);
        const QImage image = item.toImage();
        QCOMPARE(image.pixel(50, 50), QRgb(0xFFFFFFFF));
        item.setText(QStringLiteral("ok"));
        QVERIFY(item.valid());
        // Two bytes fit version 1, and the same item recovers after the refused text.
        QCOMPARE(item.modules(), 21);
    }
};

QTEST_MAIN(QrCodeItemTest)
#include "QrCodeItemTest.moc"
