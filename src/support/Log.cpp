/*
 * Defines the logging category lcSupport, whose messages carry the name "tarvex.support".
 */
#include "support/Log.h"
Q_LOGGING_CATEGORY(lcSupport, "tarvex.support")
