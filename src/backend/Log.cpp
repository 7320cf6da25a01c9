/*
 * Defines the logging category that backend messages are filed and filtered under.
 */
#include "backend/Log.h"
Q_LOGGING_CATEGORY(lcBackend, "tarvex.backend")
