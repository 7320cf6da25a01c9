#pragma once
// The connection state of the tunnel controller.

#include <QObject>
#include <QString>

namespace tarvex {
namespace tunnelstate {
Q_NAMESPACE
// In this order; the text form is "TunnelState." and the lower-case name.
enum class TunnelState { Disconnected, Connecting, Connected, Disconnecting, Error };
Q_ENUM_NS(TunnelState)
} // namespace tunnelstate

using tunnelstate::TunnelState;

// "TunnelState.connected" and so on.
QString tunnelStateText(TunnelState state);

} // namespace tarvex
