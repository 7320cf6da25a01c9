#pragma once
// QR sign-in on this device: asks the backend for a one-time nonce, shows it
// as a code with a countdown to its expiry, polls until another device
// approves, rejects or the nonce expires, and hands an approved session to
// the account.
//
// Each attempt (the first one and every "New QR code" or "Retry") has its
// own turn; a reply of an earlier attempt, or one that arrives when the
// screen no longer waits, changes nothing. A poll tick is skipped while the
// previous poll is still out.

#include "account/AccountRef.h"
#include "backend/AuthRecords.h"
#include "core/Async.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace tarvex {

class AccountSession;
class Clock;

class QrLoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString payload READ payload NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY ticked)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY ticked)

public:
    // In this order.
    enum State { Loading, Waiting, Approving, Expired, Rejected, Error, Unsupported };
    Q_ENUM(State)

    struct Timing {
        std::chrono::milliseconds poll{3000};
        std::chrono::milliseconds tick{1000};
    };

    explicit QrLoginViewModel(QObject* parent = nullptr);
    // For tests: a given account, clock and periods.
    QrLoginViewModel(AccountSession* account, Clock& clock, Timing timing, QObject* parent = nullptr);
    ~QrLoginViewModel() override;

    State state() const { return state_; }
    // The code's text while waiting; empty otherwise.
    QString payload() const;
    int secondsLeft() const;
    QString countdownText() const;
    // The nonce of the current attempt (empty before the backend gave one).
    QString nonce() const { return start_ ? start_->nonce : QString(); }

    // Starts a new attempt: a new nonce, new timers.
    Q_INVOKABLE void begin();

Q_SIGNALS:
    void changed();
    // Each second while there is a nonce.
    void ticked();
    // The approved session was adopted: the screen leaves.
    void adopted();

private:
    friend struct QrLoginFlows;

    void setState(State state);
    void stopTimers();
    void onPollTimer();
    void onTick();

    AccountRef<AccountSession> account_;
    Clock& clock_;
    Timing timing_;
    State state_ = Loading;
    std::optional<QrLoginStart> start_;
    qint64 remainingMs_ = 0;
    // The start and every poll of an attempt share its turn; a new attempt ends it.
    LatestWins<void> attempts_;
    LatestWins<void>::Turn attempt_;
    bool pollInFlight_ = false;
    QTimer pollTimer_;
    QTimer ticker_;
};

} // namespace tarvex
