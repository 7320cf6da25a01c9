/*
 * Defines the logging category that the appearance code writes its warnings to.
 */
#include "appearance/Log.h"
Q_LOGGING_CATEGORY(lcAppearance, "tarvex.appearance")
