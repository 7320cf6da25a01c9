/*
 * Drives the sign-up screen from two sources: the account supplies the busy flag and the error,
 * and the credentials holder supplies the number and passphrase once the account exists. Their
 * change signals, and the language's, are merged into one, so the view reads its values afresh.
 * While the credentials are disclosed they can be copied or saved to a file; both actions do
 * nothing before that. The file is written on a worker and its result is reported only if the
 * screen still exists.
 */
#include "ui/screens/passphrase/PassphraseSignupViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "core/Worker.h"
#include "l10n/L10n.h"
#include "platform/Clipboard.h"
#include "ui/Messages.h"
#include "ui/NewCredentials.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "platform/Paths.h"
#include "ui/screens/login/LoginRules.h"
#include "ui/screens/login/SignInErrors.h"
#include "ui/screens/passphrase/PassphraseRules.h"

#include <QCoroFuture>
#include <QDir>

namespace tarvex {

// The file write; it checks after its wait that the screen is still shown.
struct PassphraseSignupFlows {
    // Path and body are taken by value because the coroutine outlives the call that started it.
    static QCoro::Task<void> save(QPointer<PassphraseSignupViewModel> self, QString path, QByteArray body)
    {
        QFuture<std::optional<QString>> writing =
            runOnWorker([path, body] { return passphrase::writeFileAtomically(path, body); });
        const std::optional<QString> error = co_await writing;
        // The worker has finished by now, so leaving the screen does not undo the file; it drops
        // just the notice and the signal.
        if (!self)
            co_return;
        // The notice is a function of the messages, not finished text, so it captures copies of
        // the error and path.
        Notices::post([error, path](const AppLocalizations& m) {
            return error ? m.passphraseFileSaveFailed(*error) : m.passphraseFileSaved(QDir::toNativeSeparators(path));
        }, self);
        Q_EMIT self->fileSaveFinished(!error);
    }
};

PassphraseSignupViewModel::PassphraseSignupViewModel(QObject* parent)
    : PassphraseSignupViewModel(SingletonSlot<AccountProvider>::get(), NewCredentials::instance(),
                                SingletonSlot<Paths>::get() ? *SingletonSlot<Paths>::get() : Paths::system(),
                                Clipboard::instance(), parent)
{
}

PassphraseSignupViewModel::PassphraseSignupViewModel(AccountProvider* account, NewCredentials* credentials,
                                                     Paths paths, Clipboard* clipboard, QObject* parent)
    : QObject(parent), account_(account), credentials_(credentials), paths_(std::move(paths)), clipboard_(clipboard)
{
    if (account_)
        connect(account_, &AccountProvider::changed, this, &PassphraseSignupViewModel::changed);
    if (credentials_)
        connect(credentials_, &NewCredentials::changed, this, &PassphraseSignupViewModel::changed);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &PassphraseSignupViewModel::changed);
}

bool PassphraseSignupViewModel::busy() const { return account_ && account_->busy(); }

bool PassphraseSignupViewModel::disclosed() const { return credentials_ && credentials_->accountShown(); }

QString PassphraseSignupViewModel::accountNumber() const
{
    return credentials_ ? credentials_->accountNumber() : QString();
}

QString PassphraseSignupViewModel::passphrase() const
{
    return credentials_ ? credentials_->accountPassphrase() : QString();
}

QString PassphraseSignupViewModel::errorText() const
{
    // Once the credentials are on screen a login error from the account is held back, so it cannot
    // appear beside them.
    if (disclosed() || !account_ || !account_->loginError())
        return {};
    const QString code = *account_->loginError();
    return signin::errorText(signin::Screen::PassphraseSignup, code, currentMessages());
}

bool PassphraseSignupViewModel::generate()
{
    if (!account_ || !credentials_ || busy())
        return false;
    auto* l10n = L10n::instance();
    const QString language = l10n ? login::signInLanguageCode(l10n->language()) : QString();
    return credentials_->signUp(language);
}

void PassphraseSignupViewModel::leave()
{
    // Without a disclosure there is nothing to close, and a sign-up still running is left alone.
    if (disclosed())
        credentials_->closeAccount();
}

// The shared road of all the copy actions. The kind decides whether the clipboard treats the text
// as a secret, and an empty notice function means no notice.
void PassphraseSignupViewModel::copy(const QString& text, Kind kind, Notices::Text noticeText)
{
    if (!disclosed())
        return;
    if (clipboard_) {
        if (kind == Kind::Secret)
            clipboard_->copySecret(text);
        else
            clipboard_->copy(text);
    }
    if (noticeText)
        Notices::post(std::move(noticeText), this);
}

void PassphraseSignupViewModel::copySelectedAccountNumber(const QString& selected)
{
    // The empty check is needed because contains() is true for an empty string, which would
    // otherwise reach the clipboard.
    if (!selected.isEmpty() && accountNumber().contains(selected))
        copy(selected, Kind::Plain, {});
}

void PassphraseSignupViewModel::copySelectedPassphrase(const QString& selected)
{
    // A part of the passphrase is handled as a secret just like the whole.
    if (!selected.isEmpty() && passphrase().contains(selected))
        copy(selected, Kind::Secret, {});
}

void PassphraseSignupViewModel::copyAccountNumber()
{
    copy(accountNumber(), Kind::Plain, &AppLocalizations::copied);
}

void PassphraseSignupViewModel::copyPassphrase()
{
    copy(passphrase(), Kind::Secret, &AppLocalizations::copied);
}

void PassphraseSignupViewModel::copyBoth()
{
    // The file body includes the passphrase, so the whole text is copied as a secret.
    copy(fileBody(), Kind::Secret, &AppLocalizations::passphraseBothCopied);
}

QString PassphraseSignupViewModel::fileBody() const
{
    const AppLocalizations& m = currentMessages();
    return m.passphraseFileBody(accountNumber(), passphrase());
}

std::optional<QString> PassphraseSignupViewModel::filePath() const
{
    // Worked out on each call from the folders given at construction, so a downloads folder
    // removed since then makes the path fall back to documents.
    const auto folder = passphrase::credentialsFolder(paths_.downloads, paths_.documents);
    if (!folder)
        return std::nullopt;
    return *folder + QLatin1Char('/') + passphrase::credentialsFileName(accountNumber());
}

void PassphraseSignupViewModel::saveFile()
{
    if (!disclosed())
        return;
    const auto path = filePath();
    if (!path) {
        Notices::post([](const AppLocalizations& m) { return m.passphraseFileSaveFailed(m.passphraseNoFolder()); }, this);
        Q_EMIT fileSaveFinished(false);
        return;
    }
    // Path and body are fixed here, before the worker runs, so closing the disclosure or switching
    // the language during the write does not change what is saved.
    detach(PassphraseSignupFlows::save(QPointer<PassphraseSignupViewModel>(this), *path, fileBody().toUtf8()), lcAccount,
           "[account] credentials file");
}

void PassphraseSignupViewModel::setSaved(bool saved)
{
    // Setting the same value again emits nothing, which keeps a two-way bound check box from
    // looping.
    if (saved == saved_)
        return;
    saved_ = saved;
    Q_EMIT changed();
}

} // namespace tarvex

#include "moc_PassphraseSignupViewModel.cpp"
