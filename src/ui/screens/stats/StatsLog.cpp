/*
 * Defines the logging category that the usage screen's loads report under.
 */
#include "ui/screens/stats/StatsLog.h"
Q_LOGGING_CATEGORY(lcStatsScreen, "tarvex.ui.stats")
