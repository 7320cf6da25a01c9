/*
 * Defines the log category behind the server list's messages, which Qt's filter rules can switch
 * by name.
 */
#include "tunnel/Log.h"
Q_LOGGING_CATEGORY(lcTunnel, "tarvex.tunnel")
