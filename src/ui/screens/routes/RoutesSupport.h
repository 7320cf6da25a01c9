#pragma once
// The logging category of the routes tab, shared by its locations and
// policies view-models.

#include <QLoggingCategory>

namespace tarvex {

Q_DECLARE_LOGGING_CATEGORY(lcRoutes)

} // namespace tarvex
