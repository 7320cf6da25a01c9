#pragma once
// Keeps the tunnel controller's server list in step with the account while
// the main window is shown: the gate makes one with the main window and
// destroys it with it (sign-out, app lock).
//
// It refreshes the account configuration once the window is up, every 300
// seconds, and when the app returns to the foreground (the event stream,
// which it opens, refreshes on each change); the stream is closed while the
// app is paused. Each time the cached configuration or the server list
// changes, it converts the configuration's nodes into tunnel configurations,
// hands them to syncManagedConfigs when needed and then tries the automatic
// connect.
//
// The binder starts at most one refresh at a time, and it looks at the tunnel
// controller's notifications only when the server list changed (statistics
// notify every second). UI thread only.

#include "engine/TunnelConfig.h"
#include "platform/AppLifecycle.h"

#include <QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

namespace tarvex {

class AccountProvider;
class TunnelProvider;

class AccountConfigBinder final : public QObject {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds refreshPeriod = std::chrono::seconds(300);
    };

    // The references must outlive the binder. Listening starts at once; the
    // first application, refresh and stream open follow on the next turn of
    // the event loop, once the window is up, or at start() after holdStart().
    AccountConfigBinder(AccountProvider& account, TunnelProvider& tunnel, AppLifecycle& lifecycle,
                        Timings timings, QObject* parent = nullptr);
    AccountConfigBinder(AccountProvider& account, TunnelProvider& tunnel, AppLifecycle& lifecycle,
                        QObject* parent = nullptr)
        : AccountConfigBinder(account, tunnel, lifecycle, Timings{}, parent) {}
    // Stops the stream and the timer.
    ~AccountConfigBinder() override;
    Q_DISABLE_COPY_MOVE(AccountConfigBinder)

    // The window is still building its first page: the first application,
    // refresh and stream open wait for start() (call before the next turn of
    // the event loop).
    void holdStart() { held_ = true; }
    void start();

    // The change key of the configuration applied last; none before the first.
    const std::optional<QString>& lastKey() const { return lastKey_; }
    bool refreshInFlight() const { return refreshInFlight_; }

Q_SIGNALS:
    // A configuration's servers were handed to the server list.
    void applied();

private:
    void afterFirstFrame();
    void applyIfReady();
    QCoro::Task<void> apply(std::vector<TunnelConfig> converted, QString key);
    void startRefresh();
    void onTunnelChanged();
    void onLifecycle(AppLifecycle::State state);

    AccountProvider& account_;
    TunnelProvider& tunnel_;
    AppLifecycle& lifecycle_;
    QTimer refreshTimer_;
    std::optional<QString> lastKey_;
    // What the last look at a configuration found, by the entity tag of that
    // configuration: the account notifies far more often than its
    // configuration changes, and converting thousands of servers at each
    // notification would be waste. The servers are converted again to apply.
    struct Look {
        QString etag;
        QString key;
        QStringList servers;
    };
    std::optional<Look> look_;
    quint64 lastListRevision_ = 0;
    bool applying_ = false;
    bool refreshInFlight_ = false;
    bool started_ = false;
    bool held_ = false;
};

} // namespace tarvex
