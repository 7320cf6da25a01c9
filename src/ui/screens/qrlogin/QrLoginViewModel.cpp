/*
 * Takes a QR sign-in through its states. begin() opens an attempt and asks for a nonce; its
 * arrival starts two timers, one that polls the backend and one that updates the countdown. An
 * approved poll stops both and passes the session to the account, while expiry can come from
 * either the poll or the local clock. The awaited steps share the attempt's turn and compare it
 * after each wait, so a reply to a replaced attempt is dropped.
 */
#include "ui/screens/qrlogin/QrLoginViewModel.h"

#include "account/AccountSession.h"
#include "account/Log.h"
#include "backend/BackendErrors.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "ui/SingletonSlot.h"
#include "account/AccountProvider.h"
#include "ui/screens/qrlogin/QrLoginRules.h"

namespace tarvex {

// The awaited steps; each checks after its wait that the screen is still
// shown and still on the same attempt.
struct QrLoginFlows {
    using Self = QPointer<QrLoginViewModel>;

    static QCoro::Task<void> start(Self self, LatestWins<void>::Turn attempt, std::shared_ptr<AccountService> service)
    {
        std::optional<QrLoginStart> started;
        QrLoginViewModel::State failed = QrLoginViewModel::Error;
        try {
            QCoro::Task<QrLoginStart> asking = service->qrStart();
            started = co_await asking;
        } catch (const ApiException& e) {
            // A 404 is read as a backend without QR sign-in and gets its own state; other failures
            // end in Error.
            failed = e.status() == 404 ? QrLoginViewModel::Unsupported : QrLoginViewModel::Error;
        } catch (...) {
            failed = QrLoginViewModel::Error;
        }
        if (!self || !attempt.current())
            co_return;
        if (!started) {
            self->setState(failed);
            co_return;
        }
        // The nonce and the remaining time are stored before the state changes, because setState()
        // makes the view read payload(), which is empty without them.
        self->start_ = std::move(started);
        // A nonce that expired before it arrived shows 0, not a negative count.
        self->remainingMs_ = std::max<qint64>(0, self->start_->expiresAt.toMSecsSinceEpoch() - self->clock_.wallMs());
        self->setState(QrLoginViewModel::Waiting);
        Q_EMIT self->ticked();
        // The timers fire first after a full interval, so with the default timing the first poll
        // goes out three seconds after the code appears.
        self->pollTimer_.start();
        self->ticker_.start();
    }

    static QCoro::Task<void> poll(Self self, LatestWins<void>::Turn attempt, std::shared_ptr<AccountService> service, QString nonce)
    {
        std::optional<QrLoginPoll> answer;
        try {
            QCoro::Task<QrLoginPoll> polling = service->qrPoll(nonce);
            answer = co_await polling;
        } catch (...) {
            // A failed poll is retried at the next firing.
        }
        // This return must come before the flag is cleared: after a new begin() the flag belongs
        // to the new attempt, and clearing it here could let two of its polls overlap.
        if (!self || !attempt.current())
            co_return;
        // Cleared after a failed poll too, or no later firing would poll again.
        self->pollInFlight_ = false;
        // The countdown may have expired the code while this poll was out; a late approval is then
        // ignored.
        if (!answer || self->state_ != QrLoginViewModel::Waiting)
            co_return;
        switch (answer->status) {
        case QrPollStatus::Pending:
            co_return;
        case QrPollStatus::Expired:
            self->stopTimers();
            self->setState(QrLoginViewModel::Expired);
            co_return;
        case QrPollStatus::Rejected:
            self->stopTimers();
            self->setState(QrLoginViewModel::Rejected);
            co_return;
        case QrPollStatus::Approved:
            break;
        }
        self->stopTimers();
        if (!answer->session || !self->account_) {
            self->setState(QrLoginViewModel::Error);
            co_return;
        }
        self->setState(QrLoginViewModel::Approving);
        QCoro::Task<bool> adopting = self->account_->adoptSession(*answer->session);
        const bool ok = co_await adopting;
        if (!self || !attempt.current())
            co_return;
        // On success the state stays Approving, since the signal makes the screen leave.
        if (ok)
            Q_EMIT self->adopted();
        else
            self->setState(QrLoginViewModel::Error);
    }
};

QrLoginViewModel::QrLoginViewModel(QObject* parent)
    : QrLoginViewModel(SingletonSlot<AccountProvider>::get(), SystemClock::instance(), Timing{}, parent)
{
}

QrLoginViewModel::QrLoginViewModel(AccountSession* account, Clock& clock, Timing timing, QObject* parent)
    : QObject(parent), account_(account), clock_(clock), timing_(timing)
{
    pollTimer_.setInterval(timing_.poll);
    ticker_.setInterval(timing_.tick);
    connect(&pollTimer_, &QTimer::timeout, this, &QrLoginViewModel::onPollTimer);
    connect(&ticker_, &QTimer::timeout, this, &QrLoginViewModel::onTick);
    // The countdown text depends on the language and is announced by ticked, not by changed.
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &QrLoginViewModel::ticked);
}

QrLoginViewModel::~QrLoginViewModel() = default;

QString QrLoginViewModel::payload() const
{
    return state_ == Waiting && start_ ? qrlogin::payload(start_->nonce) : QString();
}

int QrLoginViewModel::secondsLeft() const { return qrlogin::countdownSeconds(remainingMs_); }

QString QrLoginViewModel::countdownText() const
{
    auto* l10n = L10n::instance();
    return l10n ? l10n->messages().qrLoginCountdown(secondsLeft()) : QString::number(secondsLeft());
}

void QrLoginViewModel::setState(State state)
{
    if (state == state_)
        return;
    state_ = state;
    Q_EMIT changed();
}

void QrLoginViewModel::stopTimers()
{
    pollTimer_.stop();
    ticker_.stop();
}

void QrLoginViewModel::begin()
{
    stopTimers();
    // Taking a new turn makes replies still out for the previous attempt stale. Such a poll
    // returns without touching the in-flight flag, which is why the flag is reset here.
    attempt_ = attempts_.take();
    pollInFlight_ = false;
    start_.reset();
    remainingMs_ = 0;
    setState(Loading);
    // Sent explicitly because setState() is silent when the state is already Loading, as on the
    // first call, although the nonce may have been cleared.
    Q_EMIT changed();
    auto service = account_ ? account_->service() : nullptr;
    if (!service) {
        setState(Error);
        return;
    }
    detach(QrLoginFlows::start(QPointer<QrLoginViewModel>(this), attempt_, std::move(service)), lcAccount,
           "[account] QR sign-in start");
}

void QrLoginViewModel::onPollTimer()
{
    if (state_ != Waiting || !start_ || pollInFlight_)
        return;
    auto service = account_ ? account_->service() : nullptr;
    if (!service)
        return;
    // Set before the flow starts, because a coroutine that finishes without waiting clears the
    // flag inside the call below.
    pollInFlight_ = true;
    detach(QrLoginFlows::poll(QPointer<QrLoginViewModel>(this), attempt_, std::move(service), start_->nonce), lcAccount,
           "[account] QR sign-in poll");
}

void QrLoginViewModel::onTick()
{
    if (!start_)
        return;
    // The time left is taken from the wall clock on each tick, not counted down, so late or
    // skipped ticks add no drift.
    const qint64 diff = start_->expiresAt.toMSecsSinceEpoch() - clock_.wallMs();
    remainingMs_ = std::max<qint64>(0, diff);
    Q_EMIT ticked();
    // The test uses the unclamped difference. With expiry at 10000 ms, a tick at 9500 shows 0
    // seconds but keeps waiting, and one at 10500 gives -500 and expires the code.
    if (diff < 0 && state_ == Waiting) {
        stopTimers();
        setState(Expired);
    }
}

} // namespace tarvex

#include "moc_QrLoginViewModel.cpp"
