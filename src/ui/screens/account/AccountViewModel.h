#pragma once
// The account tab: who is signed in, the login-methods summary, the tickets
// badge, and the three account actions (sync now, lock now, sign out).

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace tarvex {

class AccountProvider;
class Clipboard;
class LockProvider;
class SupportProvider;
class TunnelProvider;

class AccountViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString plan READ plan NOTIFY changed)
    Q_PROPERTY(QString deviceCountText READ deviceCountText NOTIFY changed)
    Q_PROPERTY(QString accountNumber READ accountNumber NOTIFY changed)
    Q_PROPERTY(bool showLoginMethods READ showLoginMethods NOTIFY changed)
    Q_PROPERTY(QString loginMethodsSummary READ loginMethodsSummary NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
    Q_PROPERTY(bool canLock READ canLock NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY changed)

public:
    struct Providers {
        AccountProvider* account = nullptr;
        SupportProvider* support = nullptr;
        LockProvider* lock = nullptr;
        TunnelProvider* tunnel = nullptr;
    };
    explicit AccountViewModel(QObject* parent = nullptr);
    // For tests: given state objects, clipboard and disconnect limit.
    AccountViewModel(Providers providers, Clipboard* clipboard, std::chrono::milliseconds disconnectLimit,
                     QObject* parent = nullptr);

    bool signedIn() const;
    QString headline() const;
    QString plan() const;
    QString deviceCountText() const;
    QString accountNumber() const;
    bool showLoginMethods() const;
    QString loginMethodsSummary() const;
    int unreadCount() const;
    bool canLock() const;
    bool syncing() const { return syncing_; }
    bool signingOut() const { return signingOut_; }

    Q_INVOKABLE void copyAccountId();
    Q_INVOKABLE void lockNow();
    // The tickets screen was closed: its replies may have been read.
    Q_INVOKABLE void ticketsClosed();
    Q_INVOKABLE void syncNow();
    // After the user confirmed.
    Q_INVOKABLE void signOut();

    // Sync: ends after its notice ("Synced just now" or "Sync failed").
    QCoro::Task<void> runSync();
    // Stops the tunnel (waited for at most the disconnect limit), forgets
    // the tunnel's account state and the session. Ends signed out whatever fails.
    QCoro::Task<void> runSignOut();

Q_SIGNALS:
    void changed();
    // The sign-out ended: the screens above the main window are to be closed.
    void signedOut();

private:
    QPointer<AccountProvider> account_;
    QPointer<SupportProvider> support_;
    QPointer<LockProvider> lock_;
    QPointer<TunnelProvider> tunnel_;
    QPointer<Clipboard> clipboard_;
    std::chrono::milliseconds disconnectLimit_;
    bool syncing_ = false;
    bool signingOut_ = false;
};

} // namespace tarvex
