/*
 * Defines the lcCore logging category, whose messages carry the name tarvex.core.
 */
#include "core/Log.h"
Q_LOGGING_CATEGORY(lcCore, "tarvex.core")
