/*
 * Defines the category lcRoutes, which logs as "tarvex.ui.routes".
 */
#include "ui/screens/routes/RoutesSupport.h"

namespace tarvex {

Q_LOGGING_CATEGORY(lcRoutes, "tarvex.ui.routes")

} // namespace tarvex
