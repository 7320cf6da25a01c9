/*
 * Calls onDue_ on a repeating timer and at each return to the foreground. followSession turns this
 * on and off through start and stop, and a non-null timer_ is what counts as running. The
 * destructor stops too.
 */
#include "support/SessionPoll.h"

#include <QTimer>

namespace tarvex {

SessionPoll::SessionPoll(AppLifecycle& lifecycle, std::chrono::milliseconds period, std::function<void()> onDue,
                         QObject* parent)
    : QObject(parent), lifecycle_(lifecycle), period_(period), onDue_(std::move(onDue))
{
}

SessionPoll::~SessionPoll() { stop(); }

void SessionPoll::start()
{
    if (!lifecycleConnection_)
        lifecycleConnection_ = connect(&lifecycle_, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State s) {
            if (s == AppLifecycle::State::Resumed)
                onDue_();
        });
    // A repeated start replaces the timer, so only one ticks and the period begins again.
    delete timer_;
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { onDue_(); });
    timer_->start(period_);
}

void SessionPoll::stop()
{
    ++generation_;
    delete timer_;
    timer_ = nullptr;
    if (lifecycleConnection_)
        disconnect(lifecycleConnection_);
    lifecycleConnection_ = {};
}

bool SessionPoll::followSession(bool hasSession)
{
    if (hasSession && !running()) {
        start();
        // The timer first fires after a full period, hence the call now.
        onDue_();
    } else if (!hasSession && running()) {
        stop();
        return true;
    }
    return false;
}

} // namespace tarvex

#include "moc_SessionPoll.cpp"
