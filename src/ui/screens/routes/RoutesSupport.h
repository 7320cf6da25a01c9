#pragma once
// Small helpers the routes view-models share.

#include <QLoggingCategory>

namespace tarvex {

class AppLocalizations;

Q_DECLARE_LOGGING_CATEGORY(lcRoutes)

namespace routes {

// The catalogue of the interface language; English before the root has
// set up the language (view-model tests).
const AppLocalizations& messages();

} // namespace routes
} // namespace tarvex
