#pragma once
// One stream of system events from the native window host's channel and a
// heartbeat of its own: a pause of more than the wake gap between two
// heartbeat ticks means the machine slept, so it counts as a wake.

#include "tunnel/SystemEvent.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace tarvex {

class Clock;
class HostChannel;

class SystemEventService final : public QObject {
    Q_OBJECT
public:
    SystemEventService(HostChannel& channel, Clock& clock,
                       std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(10),
                       std::chrono::milliseconds wakeGap = std::chrono::seconds(30), QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SystemEventService)

    // The process's service, created at first use over this system's host
    // channel and the system clock. Lives until the process ends.
    static SystemEventService& instance();

    // Ends the stream: no event is emitted afterwards.
    void close();
    bool isClosed() const { return closed_; }

Q_SIGNALS:
    // Listeners connected late see only later events.
    void event(tarvex::SystemEvent event);

private:
    void onNativeEvent(const QString& method);
    void startHeartbeat();
    void onHeartbeat();
    void emitEvent(SystemEvent event);

    Clock& clock_;
    std::chrono::milliseconds wakeGap_;
    QTimer heartbeat_;
    // UTC epoch milliseconds of the last heartbeat tick or native wake.
    qint64 lastTickMs_ = 0;
    bool closed_ = false;
};

} // namespace tarvex
