#pragma once
// The anonymous sign-up screen's logic: Generate, then the one-time
// disclosure of the account number and passphrase with copying, the
// credentials file and the confirmation that enables Continue.
//
// The sign-up and its result belong to NewCredentials, which outlives the
// screen: a sign-up left by the back action still ends in the disclosure,
// on a screen the window opens again. The passphrase is never logged, and
// goes on the clipboard as a secret.

#include "platform/Paths.h"
#include "ui/Notices.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

class AccountProvider;
class Clipboard;
class NewCredentials;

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

public:
    explicit PassphraseSignupViewModel(QObject* parent = nullptr);
    // For tests: a given account, holder of the new credentials, folders and clipboard.
    PassphraseSignupViewModel(AccountProvider* account, NewCredentials* credentials, Paths paths,
                              Clipboard* clipboard, QObject* parent = nullptr);

    bool busy() const;
    QString errorText() const;
    bool disclosed() const;
    QString accountNumber() const;
    QString passphrase() const;
    bool saved() const { return saved_; }
    // Continue is enabled only while the confirmation is ticked.
    bool canContinue() const { return disclosed() && saved_; }

    // Starts the sign-up; false while a flow runs or while a new account's
    // disclosure is owed.
    Q_INVOKABLE bool generate();
    // The user leaves the screen (back or Continue): a disclosure shown is
    // done with. A sign-up under way goes on and is disclosed when it ends.
    Q_INVOKABLE void leave();
    // The number as plain text; the passphrase and the credentials file's
    // text ("Copy both") as secrets.
    Q_INVOKABLE void copyAccountNumber();
    Q_INVOKABLE void copyPassphrase();
    Q_INVOKABLE void copyBoth();
    // The keyboard's copy (Ctrl+C) of the part of a shown value that is
    // selected: the same clipboard road as the value's own button (the
    // passphrase as a secret), without a notice. Nothing for a text that is
    // not part of the value.
    Q_INVOKABLE void copySelectedAccountNumber(const QString& selected);
    Q_INVOKABLE void copySelectedPassphrase(const QString& selected);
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
    enum class Kind { Plain, Secret };
    void copy(const QString& text, Kind kind, Notices::Text notice);

    QPointer<AccountProvider> account_;
    QPointer<NewCredentials> credentials_;
    Paths paths_;
    QPointer<Clipboard> clipboard_;
    bool saved_ = false;

    friend struct PassphraseSignupFlows;
};

} // namespace tarvex
