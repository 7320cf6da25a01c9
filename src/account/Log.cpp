/*
 * Defines the logging category under which the account code reports its warnings.
 */
#include "account/Log.h"
Q_LOGGING_CATEGORY(lcAccount, "tarvex.account")
