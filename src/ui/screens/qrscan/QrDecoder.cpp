/*
 * Reduces a picture to one grey byte per pixel and collects the texts of the valid QR codes that
 * ZXing finds in it.
 */
#include "ui/screens/qrscan/QrDecoder.h"

#include <ZXing/ReadBarcode.h>

namespace tarvex {

QStringList decodeQrCodes(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into grey, which must outlive the reading. QImage pads rows to four
    // bytes, so the stride is passed: width 101 has rows of 104.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

} // namespace tarvex
