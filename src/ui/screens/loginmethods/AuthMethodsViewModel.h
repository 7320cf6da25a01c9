#pragma once
// The login-methods screen's logic: the three rows from the profile, and the
// link and delete actions with one busy flag for all of them. Outcomes are
// window notices, shown also when the user has left the screen meanwhile.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarvex {

class AccountProvider;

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
    // The new passphrase while its disclosure is open; empty otherwise.
    Q_PROPERTY(QString disclosedPassphrase READ disclosedPassphrase NOTIFY changed)
    Q_PROPERTY(bool disclosureOpen READ disclosureOpen NOTIFY changed)

public:
    using ClipboardWriter = std::function<void(const QString&)>;

    explicit AuthMethodsViewModel(QObject* parent = nullptr);
    // For tests: a given account and clipboard.
    AuthMethodsViewModel(AccountProvider* account, ClipboardWriter clipboard, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    bool passphraseLinked() const;
    bool emailLinked() const;
    QString emailSubtitle() const;
    bool googleLinked() const;
    QString emailError() const;
    QString passwordError() const;
    QString disclosedPassphrase() const { return disclosed_; }
    bool disclosureOpen() const { return disclosureOpen_; }

    // After the confirmation dialog answered true; false while busy.
    Q_INVOKABLE bool detachPassphrase();
    Q_INVOKABLE bool detachEmail();
    // The e-mail dialog's submit: false (errors shown) when invalid or busy;
    // true when the dialog closes and the link starts. The address is trimmed,
    // the password sent as typed.
    Q_INVOKABLE bool linkEmail(const QString& email, const QString& password);
    Q_INVOKABLE void clearEmailErrors();
    Q_INVOKABLE bool linkPassphrase();
    Q_INVOKABLE void copyDisclosedPassphrase();
    // "I've saved it": the disclosure closes and the buttons come back.
    Q_INVOKABLE void closeDisclosure();

Q_SIGNALS:
    void changed();
    // An action ended (after its notice); for tests.
    void actionFinished();

private:
    friend struct AuthMethodsFlows;
    void setBusy(bool busy);

    QPointer<AccountProvider> account_;
    ClipboardWriter clipboard_;
    bool busy_ = false;
    // Message keys, so a language change re-reads them.
    QString emailErrorKey_;
    QString passwordErrorKey_;
    QString disclosed_;
    bool disclosureOpen_ = false;
};

} // namespace tarvex
