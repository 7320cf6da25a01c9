/*
 * Defines the logging category under the name that filters match.
 */
#include "ui/screens/qrscan/QrScanLog.h"

namespace tarvex {

Q_LOGGING_CATEGORY(lcQrScan, "tarvex.ui.qrscan")

} // namespace tarvex
