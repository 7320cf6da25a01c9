#pragma once
// What the machine and the window host tell the tunnel controller.

#include <QObject>
#include <QString>

namespace tarvex {
namespace systemevent {
Q_NAMESPACE
// In this order; the text form is "SystemEvent." and the name.
enum class SystemEvent { Wake, Foreground, WillSleep };
Q_ENUM_NS(SystemEvent)
} // namespace systemevent

using systemevent::SystemEvent;

// "SystemEvent.wake", "SystemEvent.foreground", "SystemEvent.willSleep".
QString systemEventText(SystemEvent event);

} // namespace tarvex
