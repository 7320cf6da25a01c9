/*
 * Defines the logging category lcRoutes under the name "tarvex.ui.routes".
 */
#include "ui/screens/routes/RoutesLog.h"

namespace tarvex {

Q_LOGGING_CATEGORY(lcRoutes, "tarvex.ui.routes")

} // namespace tarvex
