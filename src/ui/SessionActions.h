#pragma once
// The sequences that change the session as a whole, each written once:
// - the end of a session, whatever road enters it: the account tab, the
//   devices and sessions screens (this client's own session ended), the
//   forgotten PIN, and the account's own roads (a refused profile reload or
//   configuration, a re-confirmed token rejection, a changed server
//   address), which reach it through AccountProvider::endSession. It runs
//   once, in this order:
//     1. sessionEnding(reason): the account's own work stops (the binder
//        and the configuration stream, the polls, a location or speed-test
//        sequence under way); the root and the screens react to it;
//     2. the tunnel stops (waited for at most `Limits::disconnect`);
//     3. the server list empties and is stored empty;
//     4. accountLeft(reason): what the account left goes (bypass domains,
//        speed-test history, clipboard secrets, an open passphrase
//        disclosure);
//     5. the session closes (SessionScope: every request made for it stops,
//        its refresh among them) and is forgotten (the gate shows the
//        sign-in screen), with its profile, configuration and catalogue
//        caches and the last sign-in error;
//     6. the backend it talked to is told, with the refresh token the
//        closed session holds then, without being waited for; after a
//        forgotten PIN the PIN goes.
//   A road that arrives while it runs joins it (a forgotten PIN joining a
//   sign-out still removes the PIN at its end).
// - a chosen location: stored at once; a running tunnel takes it by a
//   configuration refresh and a restart, a stopped one is told by a notice
//   that it applies on connect. A refresh that fails restarts nothing and
//   is told by a notice. The restart starts the tunnel again only
//   while the user still wants it up and the session it began under is the
//   current one.
//
// Every step that waits on the engine or the backend is bounded: a stop
// that hangs delays a sign-out by `Limits::disconnect` and no more, and
// goes on by itself. Failures of the waited steps are logged and the
// sequence goes on, so a sign-out always ends signed out.
//
// The root holds one for the window, so the sequences outlive the screens
// that start them (a sign-out destroys them). UI thread only.

#include "account/AccountProvider.h"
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

    // The end of a session runs (until its last step has been taken).
    bool signingOut() const { return signingOut_; }
    // A chosen location is being taken into the running tunnel.
    bool applyingLocation() const { return applyingLocation_; }

    // The end of the session for `reason`; ends signed out, whatever fails on the way.
    QCoro::Task<void> endSession(SessionEndReason reason);
    // The user's sign-out.
    QCoro::Task<void> signOut();
    // Ends signed out and without a PIN.
    QCoro::Task<void> resetForgottenPin();
    // `label` names the choice in the notice.
    QCoro::Task<void> chooseLocation(LocationSelection selection, QString label);

Q_SIGNALS:
    void changed();
    // Step 1 of the end of a session: the account's own work stops. Once per end.
    void sessionEnding(tarvex::SessionEndReason reason);
    // Step 4: what the account left on this device goes.
    void accountLeft(tarvex::SessionEndReason reason);

private:
    QCoro::Task<void> endSteps(SessionEndReason reason);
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
