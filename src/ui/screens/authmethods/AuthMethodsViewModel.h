#pragma once
// The login-methods screen's logic: the three rows from the profile, and the
// link and delete actions with one busy flag for all of them. Outcomes are
// window notices, shown also when the user has left the screen meanwhile.
// A new passphrase is linked by NewCredentials, whose disclosure the window
// shows wherever the user is by then; the buttons wait while it is open.

#include "ui/Messages.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountProvider;
class NewCredentials;

class AuthMethodsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool passphraseLinked READ passphraseLinked NOTIFY changed)
    Q_PROPERTY(bool emailLinked READ emailLinked NOTIFY changed)
    Q_PROPERTY(QString emailSubtitle READ emailSubtitle NOTIFY changed)
    Q_PROPERTY(bool googleLinked READ googleLinked NOTIFY changed)
    // The e-mail dialog's field errors after a submit, in the language shown now.
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)

public:
    explicit AuthMethodsViewModel(QObject* parent = nullptr);
    // For tests: a given account and holder of the new credentials.
    AuthMethodsViewModel(AccountProvider* account, NewCredentials* credentials, QObject* parent = nullptr);

    // An action of this screen runs, or a passphrase is being linked or shown.
    bool busy() const;
    bool passphraseLinked() const;
    bool emailLinked() const;
    QString emailSubtitle() const;
    bool googleLinked() const;
    QString emailError() const;
    QString passwordError() const;

    // After the confirmation dialog answered true; false while busy.
    Q_INVOKABLE bool detachPassphrase();
    Q_INVOKABLE bool detachEmail();
    // The e-mail dialog's submit: false (errors shown) when invalid or busy;
    // true when the dialog closes and the link starts. The address is trimmed,
    // the password sent as typed.
    Q_INVOKABLE bool linkEmail(const QString& email, const QString& password);
    Q_INVOKABLE void clearEmailErrors();
    Q_INVOKABLE bool linkPassphrase();

Q_SIGNALS:
    void changed();
    // An action ended (after its notice); for tests.
    void actionFinished();

private:
    friend struct AuthMethodsFlows;
    void setBusy(bool busy);

    QPointer<AccountProvider> account_;
    QPointer<NewCredentials> credentials_;
    bool busy_ = false;
    // Message keys, so a language change re-reads them.
    Message emailError_;
    Message passwordError_;
};

} // namespace tarvex
