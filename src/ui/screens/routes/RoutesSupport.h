#pragma once
// Small helpers the routes view-models share.

#include <QCoroTask>
#include <QLoggingCategory>

namespace tarvex {

class AppLocalizations;

Q_DECLARE_LOGGING_CATEGORY(lcRoutes)

namespace routes {

// The catalogue of the interface language; English before the root has
// set up the language (view-model tests).
const AppLocalizations& messages();

// Runs `task` on by itself; a failure is logged with `what`.
void runDetached(QCoro::Task<void> task, const char* what);

} // namespace routes
} // namespace tarvex
