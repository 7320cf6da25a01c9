/*
 * Defines the logging category that the routing code's messages go under.
 */
#include "routing/Log.h"
Q_LOGGING_CATEGORY(lcRouting, "tarvex.routing")
