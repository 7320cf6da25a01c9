/*
 * Defines the lcEngine logging category, whose messages carry the name tarvex.engine.
 */
#include "engine/Log.h"
Q_LOGGING_CATEGORY(lcEngine, "tarvex.engine")
