#pragma once
// The logging category of the routes tab, shared by its view-models
// (locations, policies, network settings), so a filter on "tarvex.ui.routes"
// shows the whole tab.

#include <QLoggingCategory>

namespace tarvex {

Q_DECLARE_LOGGING_CATEGORY(lcRoutes)

} // namespace tarvex
