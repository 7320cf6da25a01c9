/*
 * Holds at most one event stream subscription and replaces it after a delay when it ends. start()
 * and the reconnect timer both lead to doOpen(), which refreshes a session close to expiry, then
 * subscribes with the current token. The done handler and a failed refresh lead to
 * scheduleReconnect(), which arms the timer again. `wanted_` is checked again after the wait,
 * since stop() may run in between, and `opening_` keeps a second open from starting meanwhile.
 */
#include "account/ConfigStreamControl.h"

#include "account/AccountConfigHost.h"
#include "account/ConfigEvents.h"
#include "account/Log.h"
#include "account/SessionScope.h"
#include "backend/BackendErrors.h"

#include <QCoroTask>
#include <QPointer>

namespace tarvex {

ConfigStreamControl::ConfigStreamControl(AccountConfigHost& host, std::function<void()> onEvent,
                                         ConfigStreamTimings timings, QObject* parent)
    : QObject(parent), host_(host), onEvent_(std::move(onEvent)), timings_(timings),
      backoff_(timings.firstDelay, timings.maxDelay)
{
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &ConfigStreamControl::open);
}

// Defined here because ConfigEventStream is incomplete in the header, and unique_ptr needs the
// full type to delete it.
ConfigStreamControl::~ConfigStreamControl() = default;

void ConfigStreamControl::start()
{
    wanted_ = true;
    // A pending reconnect timer is left running; if it fires later, doOpen() finds the
    // subscription and returns.
    if (!subscription_ && !opening_)
        open();
}

void ConfigStreamControl::stop()
{
    wanted_ = false;
    reconnectTimer_.stop();
    dropSubscription();
}

void ConfigStreamControl::dropSubscription()
{
    // The member is emptied before cancel(), which may resume the reader at once.
    if (std::unique_ptr<ConfigEventStream> old = std::move(subscription_))
        old->cancel();
}

void ConfigStreamControl::open()
{
    doOpen();
}

QCoro::Task<void> ConfigStreamControl::doOpen()
{
    if (!wanted_ || subscription_ || opening_)
        co_return;
    // The stream belongs to the session installed now: after the refresh
    // below it opens with that session's token, or not at all.
    const std::weak_ptr<SessionScope> scope = host_.sessionScope();
    std::shared_ptr<SessionScope> live = scope.lock();
    if (!live || live->closed() || !live->service())
        co_return;
    std::shared_ptr<AccountService> service = live->service();
    const bool early = live->expiresWithin(timings_.refreshMargin);
    // Released before the wait, so that this coroutine does not keep an ended session alive.
    live.reset();
    opening_ = true;
    // The refresh may outlast this object; the pointer is then null and no member may be touched.
    QPointer<ConfigStreamControl> self(this);

    if (early) {
        bool refreshed = true;
        try {
            QCoro::Task<Session> refreshing = SessionScope::refresh(scope);
            co_await refreshing;
        } catch (...) {
            refreshed = false;
        }
        if (!self)
            co_return;
        if (!refreshed) {
            // Cleared before the reconnect is scheduled, or the timer's doOpen() would return at
            // once.
            opening_ = false;
            scheduleReconnect();
            co_return;
        }
    }

    live = scope.lock();
    if (!live || live->closed()) {
        // The session ended meanwhile; the next one opens its own stream.
        opening_ = false;
        co_return;
    }
    // Read only now, because a refresh may have replaced the token.
    const std::optional<QString> token = live->tokens().accessToken;
    live.reset();
    if (wanted_ && service && token) {
        subscription_ = std::make_unique<ConfigEventStream>(service, *token);
        subscription_->listen(
            [this](const QString&) {
                // Only an event shows a working stream. One that opens and ends without any keeps
                // lengthening the delay.
                backoff_.reset();
                if (onEvent_)
                    onEvent_();
            },
            [this](std::exception_ptr failure) {
                // No failure means that the body simply ended: nothing is logged, but the
                // reconnect below still follows.
                if (failure) {
                    try {
                        std::rethrow_exception(failure);
                    } catch (const AuthException& e) {
                        qCInfo(lcAccount).noquote() << "[account] config stream failed:" << e.toString();
                    } catch (const ApiException& e) {
                        qCInfo(lcAccount).noquote() << "[account] config stream failed:" << e.toString();
                    } catch (const std::exception& e) {
                        qCInfo(lcAccount).noquote() << "[account] config stream failed:" << e.what();
                    } catch (...) {
                    }
                }
                scheduleReconnect();
            });
    }
    opening_ = false;
}

void ConfigStreamControl::scheduleReconnect()
{
    dropSubscription();
    if (!wanted_)
        return;
    reconnectTimer_.stop();
    // next() returns the current delay and then doubles it: with the defaults the first call gives
    // 1 second and leaves 2, and after 16 the doubled 32 is cut to 30.
    const std::chrono::milliseconds delay = backoff_.next();
    reconnectTimer_.start(delay);
    Q_EMIT reconnectScheduled(delay.count());
}

} // namespace tarvex

#include "moc_ConfigStreamControl.cpp"
