#pragma once
// The anonymous sign-up screen's logic: Generate, then the one-time
// disclosure of the account number and passphrase with copying, the
// credentials file and the confirmation that enables Continue.
//
// The passphrase lives only in this object while the screen is shown; it is
// never logged.

#include "platform/Paths.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarvex {

class AccountProvider;

class PassphraseSignupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The disclosure shows once the account exists.
    Q_PROPERTY(bool disclosed READ disclosed NOTIFY changed)
    Q_PROPERTY(QString accountNumber READ accountNumber NOTIFY changed)
    Q_PROPERTY(QString passphrase READ passphrase NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    // While a sign-up runs and after it: the new account's credentials are
    // (about to be) shown, so the window keeps this screen when the gate
    // swaps the sign-in screen underneath.
    Q_PROPERTY(bool keepAcrossSignIn READ keepAcrossSignIn NOTIFY changed)

public:
    // Writes a text to the clipboard.
    using ClipboardWriter = std::function<void(const QString&)>;

    explicit PassphraseSignupViewModel(QObject* parent = nullptr);
    // For tests: a given account, folders and clipboard.
    PassphraseSignupViewModel(AccountProvider* account, Paths paths, ClipboardWriter clipboard,
                              QObject* parent = nullptr);

    bool busy() const;
    QString errorText() const;
    bool disclosed() const { return disclosed_; }
    QString accountNumber() const { return accountNumber_; }
    QString passphrase() const { return passphrase_; }
    bool saved() const { return saved_; }
    // Continue is enabled only while the confirmation is ticked.
    bool canContinue() const { return disclosed_ && saved_; }
    bool keepAcrossSignIn() const { return generating_ || disclosed_; }

    // Starts the sign-up; false while a flow runs or once the account exists.
    Q_INVOKABLE bool generate();
    Q_INVOKABLE void copyAccountNumber();
    Q_INVOKABLE void copyPassphrase();
    // The credentials file's text on the clipboard.
    Q_INVOKABLE void copyBoth();
    // Writes the credentials file; the outcome arrives as a notice.
    Q_INVOKABLE void saveFile();
    Q_INVOKABLE void setSaved(bool saved);

    // The credentials file's body in the interface language.
    QString fileBody() const;
    // Where the file goes now; none when no folder is known.
    std::optional<QString> filePath() const;

Q_SIGNALS:
    void changed();
    // A file write ended (after its notice); for tests.
    void fileSaveFinished(bool ok);

private:
    void copy(const QString& text, const QString& notice);
    void disclose(const QString& accountNumber, const QString& passphrase);

    QPointer<AccountProvider> account_;
    Paths paths_;
    ClipboardWriter clipboard_;
    bool generating_ = false;
    bool disclosed_ = false;
    QString accountNumber_;
    QString passphrase_;
    bool saved_ = false;

    friend struct PassphraseSignupFlows;
};

} // namespace tarvex
