#pragma once
// Keeps the account configuration's event stream open while it is wanted:
// each event starts a configuration refresh; a failure or the end of the
// stream reconnects after a growing delay (1, 2, 4, 8, 16, then 30 seconds),
// which only an event resets. UI thread only.

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvex {

class AccountConfigHost;
class ConfigEventStream;

// The delays between reconnects: `initial`, then twice the previous one,
// at most `max`.
class ReconnectBackoff final {
public:
    explicit ReconnectBackoff(std::chrono::milliseconds initial = std::chrono::seconds(1),
                              std::chrono::milliseconds max = std::chrono::seconds(30))
        : initial_(initial), max_(max), current_(initial) {}

    // The delay to wait now; the next one doubles.
    std::chrono::milliseconds next()
    {
        const std::chrono::milliseconds delay = current_;
        current_ = std::clamp(current_ * 2, initial_, max_);
        return delay;
    }
    void reset() { current_ = initial_; }
    std::chrono::milliseconds current() const { return current_; }

private:
    std::chrono::milliseconds initial_;
    std::chrono::milliseconds max_;
    std::chrono::milliseconds current_;
};

struct ConfigStreamTimings {
    std::chrono::milliseconds firstDelay = std::chrono::seconds(1);
    std::chrono::milliseconds maxDelay = std::chrono::seconds(30);
    // A session that expires within this margin is refreshed before opening.
    std::chrono::milliseconds refreshMargin = std::chrono::seconds(60);
};

class ConfigStreamControl final : public QObject {
    Q_OBJECT
public:
    // `onEvent` runs for every event (it starts a configuration refresh).
    ConfigStreamControl(AccountConfigHost& host, std::function<void()> onEvent, ConfigStreamTimings timings = {},
                        QObject* parent = nullptr);
    ~ConfigStreamControl() override;
    Q_DISABLE_COPY_MOVE(ConfigStreamControl)

    // Wants the stream and opens it unless it is open or opening.
    void start();
    // No longer wants it: cancels a pending reconnect and closes the stream.
    void stop();

    bool wanted() const { return wanted_; }
    bool opening() const { return opening_; }
    bool subscribed() const { return subscription_ != nullptr; }
    bool reconnectPending() const { return reconnectTimer_.isActive(); }
    // The delay of the next reconnect.
    std::chrono::milliseconds nextDelay() const { return backoff_.current(); }

Q_SIGNALS:
    // A reconnect was scheduled after `delayMs`.
    void reconnectScheduled(qint64 delayMs);

private:
    void open();
    QCoro::Task<void> doOpen();
    void scheduleReconnect();
    void dropSubscription();

    AccountConfigHost& host_;
    std::function<void()> onEvent_;
    ConfigStreamTimings timings_;
    ReconnectBackoff backoff_;
    QTimer reconnectTimer_;
    std::unique_ptr<ConfigEventStream> subscription_;
    bool wanted_ = false;
    bool opening_ = false;
};

} // namespace tarvex
