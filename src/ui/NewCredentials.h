#pragma once
// Credentials the user has yet to see: the number and passphrase of an
// anonymous account just made, and a passphrase just linked to the
// signed-in account. The two requests that make them run here, not in
// their screens, so that the result outlives the screen that asked for it:
// a user who leaves the sign-up or the login-methods screen while the
// request runs still gets the disclosure, over whatever the window shows by
// then (Main.qml opens it). No account or passphrase is ever made without
// its disclosure following.
//
// A new account's number and passphrase are the only way into it: they stay
// owed to whoever made the account until the user leaves their disclosure,
// across a sign-out the user made and a screen closing, and a sign-up that
// ends after such a sign-out is still disclosed. The forgotten-PIN reset
// is the exception: whoever takes it proves nothing (a PIN set earlier
// locked the window over the disclosure, and anyone at the device may
// press "Forgot PIN?"), so the credentials owed then, and those of a
// sign-up still running, are dropped unseen. A linked passphrase is only a
// second way into an account that keeps its first: it is shown only while
// the session it was linked under is current, and its open disclosure
// closes with that session. The values live in memory only and are never
// logged; the passphrases go on the clipboard as secrets.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

class AccountProvider;
class Clipboard;
enum class SessionEndReason;

class NewCredentials final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The anonymous sign-up runs.
    Q_PROPERTY(bool signingUp READ signingUp NOTIFY changed)
    // The new account's disclosure is owed: from the account's creation
    // until the user leaves the disclosure.
    Q_PROPERTY(bool accountShown READ accountShown NOTIFY changed)
    Q_PROPERTY(QString accountNumber READ accountNumber NOTIFY changed)
    Q_PROPERTY(QString accountPassphrase READ accountPassphrase NOTIFY changed)
    // A passphrase is being linked to the signed-in account.
    Q_PROPERTY(bool linking READ linking NOTIFY changed)
    // The linked passphrase's disclosure is open, until "I've saved it".
    Q_PROPERTY(bool passphraseShown READ passphraseShown NOTIFY changed)
    Q_PROPERTY(QString linkedPassphrase READ linkedPassphrase NOTIFY changed)

public:
    NewCredentials(AccountProvider* account, Clipboard* clipboard, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NewCredentials)

    // The root's instance; null without a root.
    static void setInstance(NewCredentials* credentials);
    static NewCredentials* instance();
    static NewCredentials* create(QQmlEngine*, QJSEngine*);

    bool signingUp() const { return signingUp_; }
    bool accountShown() const { return accountShown_; }
    QString accountNumber() const { return accountNumber_; }
    QString accountPassphrase() const { return accountPassphrase_; }
    bool linking() const { return linking_; }
    bool passphraseShown() const { return passphraseShown_; }
    // A new account's credentials are being made or wait to be seen: the
    // sign-up screen stays over the main window when the gate signs in
    // beneath it.
    bool disclosureOwed() const { return signingUp_ || accountShown_; }
    QString linkedPassphrase() const { return linkedPassphrase_; }

    // Starts the anonymous sign-up with the sign-in language code; false
    // while a sign-in flow runs or a new account's disclosure is owed. A
    // failure leaves its code in AccountProvider.loginError.
    bool signUp(const QString& language);
    // The user has left the new account's disclosure (Continue or back).
    Q_INVOKABLE void closeAccount();

    // Links a new passphrase to the signed-in account; false while one is
    // being linked or shown. A failure ends in the window's notice.
    bool linkPassphrase();
    // The linked passphrase on the clipboard, as a secret; then "Copied".
    Q_INVOKABLE void copyLinkedPassphrase();
    // The keyboard's copy (Ctrl+C) of the selected part of the shown
    // passphrase: a secret too, without a notice.
    Q_INVOKABLE void copySelectedLinkedPassphrase(const QString& selected);
    // "I've saved it".
    Q_INVOKABLE void closePassphrase();

    // The account's session ended for `reason`: an open linked-passphrase
    // disclosure goes; a new account's credentials stay owed, except after
    // the forgotten-PIN reset.
    void sessionEnded(SessionEndReason reason);

Q_SIGNALS:
    void changed();
    // A link ended: its disclosure opened, or its failure's notice was given.
    void linkFinished();

private:
    friend struct NewCredentialsFlows;

    QPointer<AccountProvider> account_;
    QPointer<Clipboard> clipboard_;
    bool signingUp_ = false;
    bool accountShown_ = false;
    QString accountNumber_;
    QString accountPassphrase_;
    // The lock was reset while the sign-up ran: its result is not shown.
    bool signUpForfeited_ = false;
    bool linking_ = false;
    bool passphraseShown_ = false;
    QString linkedPassphrase_;
};

} // namespace tarvex
