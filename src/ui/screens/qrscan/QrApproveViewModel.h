#pragma once
// The approval of another device's sign-in: the local user proves who they
// are, then this account approves the scanned nonce. A failed approval
// stays on the screen with its message, so the user can try again or
// cancel; the screen leaves with `finished(true)` once the backend accepted.

#include "account/AccountRef.h"
#include "ui/Messages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountOperations;
class LocalAuthGate;

class QrApproveViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nonce READ nonce WRITE setNonce NOTIFY changed)
    Q_PROPERTY(Stage stage READ stage NOTIFY changed)
    // The approval request runs: both buttons are disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Why the last approval failed; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    enum class Stage {
        Idle,   // waiting for the user
        Gate,   // the local re-authentication is asked
        Busy,   // the approval request runs
    };
    Q_ENUM(Stage)

    // The window's account and gate.
    explicit QrApproveViewModel(QObject* parent = nullptr);
    // For tests: given ones.
    QrApproveViewModel(AccountOperations* account, LocalAuthGate* gate, QObject* parent = nullptr);

    QString nonce() const { return nonce_; }
    void setNonce(const QString& nonce);
    Stage stage() const { return stage_; }
    bool busy() const { return stage_ == Stage::Busy; }
    QString errorText() const;

    // Asks the local re-authentication, then approves; nothing while a
    // step runs.
    Q_INVOKABLE void approve();
    // Leaves without approving; nothing while the approval runs.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    // The screen leaves: true when the backend accepted the approval.
    void finished(bool approved);

private:
    friend struct QrApproveFlows;
    void setStage(Stage stage);

    AccountRef<AccountOperations> account_;
    QPointer<LocalAuthGate> gate_;
    QString nonce_;
    Stage stage_ = Stage::Idle;
    Message error_;
};

} // namespace tarvex
