#pragma once
// The sequences that change the session as a whole, each written once:
// - the sign-out, wherever it starts (the account tab, or a screen that
//   finds this client's session ended): the tunnel stops, the account's
//   servers leave the list, then the session is forgotten here at once and
//   the backend is told without being waited for;
// - the forgotten-PIN reset under the lock: the same steps (the tunnel is
//   stopped only when it runs or is starting), then the PIN goes;
// - a chosen location: stored at once; a running tunnel takes it by a
//   configuration refresh and a reconnect, a stopped one is told by a notice
//   that it applies on connect.
//
// Every step that waits on the engine or the backend is bounded: a stop
// that hangs delays a sign-out by `Limits::disconnect` and no more, and
// goes on by itself. Failures of the waited steps are logged and the
// sequence goes on, so a sign-out always ends signed out.
//
// A request while its sequence runs is harmless: a second sign-out or reset
// joins the one under way (a reset joining a plain sign-out still removes
// the PIN at its end); a second location while a reconnect runs is stored
// and taken by one more refresh and reconnect after it.
//
// The root holds one for the window, so the sequences outlive the screens
// that start them (a sign-out destroys them). UI thread only.

#include "core/Async.h"
#include "routing/LocationSelection.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace tarvex {

class AccountProvider;
class LockProvider;
class TunnelProvider;

class SessionActions final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // The tunnel's stop, and the reset of its account state, at a sign-out.
        std::chrono::milliseconds disconnect{6'000};
        // Each step of taking a new location into a running tunnel; longer
        // than the tunnel's own start limit, so a slow start is not cut.
        std::chrono::milliseconds reconnectStep{25'000};
        // The "applies on connect" notice.
        int noticeMs = 2'000;
    };

    // Any of the three may be null (tests of one screen): its steps are skipped.
    SessionActions(AccountProvider* account, TunnelProvider* tunnel, LockProvider* lock, Limits limits,
                   QObject* parent = nullptr);
    SessionActions(AccountProvider* account, TunnelProvider* tunnel, LockProvider* lock, QObject* parent = nullptr);
    ~SessionActions() override;
    Q_DISABLE_COPY_MOVE(SessionActions)

    // The root's instance; null without a root.
    static SessionActions* instance();

    // A sign-out or a reset runs (until its last step has been taken).
    bool signingOut() const { return signingOut_; }
    // A chosen location is being taken into the running tunnel.
    bool applyingLocation() const { return applyingLocation_; }

    // Ends signed out, whatever fails on the way.
    QCoro::Task<void> signOut();
    // Ends signed out and without a PIN.
    QCoro::Task<void> resetForgottenPin();
    // `label` names the choice in the notice.
    QCoro::Task<void> chooseLocation(LocationSelection selection, QString label);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> signOutSteps(bool onlyStopARunningTunnel);
    QCoro::Task<void> reconnectSteps();
    void setFlag(bool& flag, bool on);

    QPointer<AccountProvider> account_;
    QPointer<TunnelProvider> tunnel_;
    QPointer<LockProvider> lock_;
    Limits limits_;
    SingleFlight<void> signingOutFlight_;
    SingleFlight<void> reconnectFlight_;
    bool signingOut_ = false;
    bool removePin_ = false;
    bool applyingLocation_ = false;
    bool choiceSinceRefresh_ = false;
};

} // namespace tarvex
