#pragma once
// The logging category of the QR scanner and of what it hands on (a scanned
// code, a server link), so a filter on "tarvex.ui.qrscan" shows both.

#include <QLoggingCategory>

namespace tarvex {

Q_DECLARE_LOGGING_CATEGORY(lcQrScan)

} // namespace tarvex
