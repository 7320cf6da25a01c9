#pragma once
// The passphrase sign-in screen's logic: the account-number formatter,
// validation on submit, the error line and the call into the account.

#include "ui/Messages.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountProvider;

class PassphraseLoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString accountNumberError READ accountNumberError NOTIFY changed)
    Q_PROPERTY(QString passphraseError READ passphraseError NOTIFY changed)

public:
    explicit PassphraseLoginViewModel(QObject* parent = nullptr);
    // For tests: a given account.
    explicit PassphraseLoginViewModel(AccountProvider* account, QObject* parent = nullptr);

    bool busy() const;
    QString errorText() const;
    QString accountNumberError() const { return accountNumberError_; }
    QString passphraseError() const { return passphraseError_; }

    // The account-number field's text after an edit (the caret goes to its end).
    Q_INVOKABLE QString formatAccountNumber(const QString& text) const;
    // Validates and starts the sign-in; false when the form is invalid or a
    // flow is running. The number is sent as shown (with its dash), the
    // passphrase exactly as typed.
    Q_INVOKABLE bool submit(const QString& accountNumber, const QString& passphrase);

Q_SIGNALS:
    void changed();
    // The sign-in succeeded while the screen was shown: it leaves.
    void signedIn();

private:
    QPointer<AccountProvider> account_;
    QString accountNumberError_;
    QString passphraseError_;
};

} // namespace tarvex
