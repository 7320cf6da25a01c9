/*
 * Defines the logging category whose messages Qt's filter rules switch as `tarvex.lock`.
 */
#include "lock/Log.h"
Q_LOGGING_CATEGORY(lcLock, "tarvex.lock")
