/*
 * Defines the logging category that the speed-test sources write their messages to.
 */
#include "speedtest/Log.h"
Q_LOGGING_CATEGORY(lcSpeedTest, "tarvex.speedtest")
