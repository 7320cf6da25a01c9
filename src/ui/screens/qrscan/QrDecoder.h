#pragma once
// Reads the QR codes in a picture with ZXing. Pure and thread-safe: the
// scanner runs it on a worker thread, never on the UI thread.

#include <QImage>
#include <QStringList>

namespace tarvex {

// The texts of the QR codes found in `image`, in the decoder's order; codes
// that do not decode are left out.
QStringList decodeQrCodes(const QImage& image);

} // namespace tarvex
