#pragma once
// Small helpers the routes view-models share.

#include <QLoggingCategory>

namespace tarvex {

Q_DECLARE_LOGGING_CATEGORY(lcRoutes)

} // namespace tarvex
