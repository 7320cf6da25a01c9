/*
 * Runs the passphrase sign-in form. submit() checks both fields, then starts the account's sign-in
 * and lets it run detached. Success comes back as signedIn, while the busy flag and the error line
 * are read from the account on each call, so the account's change signal is forwarded as this
 * object's own. The two field errors are the state kept here.
 */
#include "ui/screens/passphrase/PassphraseLoginViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/login/LoginRules.h"
#include "ui/screens/login/SignInErrors.h"
#include "ui/screens/passphrase/PassphraseRules.h"

namespace tarvex {

namespace {

// The flow is awaited to its end even if the screen is destroyed meanwhile; the guarded pointer is
// then null and just the signal is dropped.
QCoro::Task<void> runSignIn(QPointer<PassphraseLoginViewModel> self, QCoro::Task<bool> flow)
{
    const bool ok = co_await std::move(flow);
    if (ok && self)
        Q_EMIT self->signedIn();
}

} // namespace

PassphraseLoginViewModel::PassphraseLoginViewModel(QObject* parent)
    : PassphraseLoginViewModel(SingletonSlot<AccountProvider>::get(), parent)
{
}

PassphraseLoginViewModel::PassphraseLoginViewModel(AccountProvider* account, QObject* parent)
    : QObject(parent), account_(account)
{
    if (account_)
        connect(account_, &AccountProvider::changed, this, &PassphraseLoginViewModel::changed);
    // The error line is built from the current messages, so a language switch has to make the view
    // read it again.
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &PassphraseLoginViewModel::changed);
}

bool PassphraseLoginViewModel::busy() const { return account_ && account_->busy(); }

QString PassphraseLoginViewModel::errorText() const
{
    if (!account_ || !account_->loginError())
        return {};
    const QString code = *account_->loginError();
    return signin::errorText(signin::Screen::PassphraseLogin, code, currentMessages());
}

QString PassphraseLoginViewModel::formatAccountNumber(const QString& text) const
{
    return passphrase::formatAccountNumber(text);
}

bool PassphraseLoginViewModel::submit(const QString& accountNumber, const QString& passphrase)
{
    // Both errors are set and announced before the early return, so two empty fields are marked
    // together and a corrected one loses its old mark.
    accountNumberError_ = passphrase::requiredError(accountNumber);
    passphraseError_ = passphrase::requiredError(passphrase);
    Q_EMIT changed();
    if (!accountNumberError_.isEmpty() || !passphraseError_.isEmpty() || busy() || !account_)
        return false;
    auto* l10n = L10n::instance();
    const QString language = l10n ? login::signInLanguageCode(l10n->language()) : QString();
    auto flow = account_->passphraseLogin(accountNumber, language, passphrase);
    detach(runSignIn(QPointer<PassphraseLoginViewModel>(this), std::move(flow)), lcAccount, "passphrase sign-in");
    return true;
}

} // namespace tarvex

#include "moc_PassphraseLoginViewModel.cpp"
