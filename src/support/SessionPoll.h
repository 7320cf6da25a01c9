#pragma once
// The polling of a state object while the user is signed in: a periodic
// timer and the returns to the foreground both call `onDue`. Stopping it
// moves its generation on, so that work begun before the stop can tell that
// its result must not land.

#include "platform/AppLifecycle.h"

#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

namespace tarvex {

class SessionPoll final : public QObject {
    Q_OBJECT
public:
    SessionPoll(AppLifecycle& lifecycle, std::chrono::milliseconds period, std::function<void()> onDue,
                QObject* parent = nullptr);
    ~SessionPoll() override;
    Q_DISABLE_COPY_MOVE(SessionPoll)

    bool running() const { return timer_ != nullptr; }
    quint64 generation() const { return generation_; }

    // Follows the lifecycle (once) and starts the timer afresh.
    void start();
    // Stops the timer and the lifecycle notifications.
    void stop();
    // The account's session as it is now: a session while not running
    // starts polling and calls `onDue` at once; no session while running
    // stops it. True when this call stopped it.
    bool followSession(bool hasSession);

private:
    AppLifecycle& lifecycle_;
    std::chrono::milliseconds period_;
    std::function<void()> onDue_;
    QTimer* timer_ = nullptr;
    QMetaObject::Connection lifecycleConnection_;
    quint64 generation_ = 0;
};

} // namespace tarvex
