/*
 * Runs the link and delete actions of the login-methods screen and derives its rows from the
 * profile at each read. An action checks busy(), sets the flag and hands its account call to
 * AuthMethodsFlows::act(), which waits, posts one notice and clears the flag if the screen still
 * exists. Linking a passphrase goes to NewCredentials instead, whose state is part of busy(), so
 * that all actions exclude each other.
 */
#include "ui/screens/authmethods/AuthMethodsViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/NewCredentials.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/authmethods/AuthMethodsRules.h"

namespace tarvex {

namespace {

void noticeFailure(std::exception_ptr failure)
{
    // The exception is captured, not its text, because the words depend on the messages handed in
    // when the notice is rendered.
    Notices::post([failure](const AppLocalizations& m) { return authmethods::actionErrorText(failure, m); });
}

} // namespace

// The actions. Each ends in one notice, also when the screen is gone
// meanwhile; only the busy flag needs the screen.
struct AuthMethodsFlows {
    using Self = QPointer<AuthMethodsViewModel>;

    // Runs one account call; its notice says how it went.
    static QCoro::Task<void> act(Self self, QCoro::Task<void> call, Notices::Text done)
    {
        // Kept outside the try block so that success and failure share the steps below, and the
        // busy flag is cleared either way.
        std::exception_ptr failure;
        try {
            co_await std::move(call);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            noticeFailure(failure);
        else
            Notices::post(std::move(done));
        // Checked only after the notice, which needs no screen. The flag is cleared before
        // actionFinished(), so a listener can start the next action at once.
        if (self) {
            self->setBusy(false);
            Q_EMIT self->actionFinished();
        }
    }
};

AuthMethodsViewModel::AuthMethodsViewModel(QObject* parent)
    : AuthMethodsViewModel(SingletonSlot<AccountProvider>::get(), NewCredentials::instance(), parent)
{
}

AuthMethodsViewModel::AuthMethodsViewModel(AccountProvider* account, NewCredentials* credentials, QObject* parent)
    : QObject(parent), account_(account), credentials_(credentials)
{
    if (account_)
        connect(account_, &AccountProvider::changed, this, &AuthMethodsViewModel::changed);
    if (credentials_) {
        connect(credentials_, &NewCredentials::changed, this, &AuthMethodsViewModel::changed);
        // Passphrase linking does not pass through act(), so its end is forwarded here to give
        // actionFinished() the same meaning for it.
        connect(credentials_, &NewCredentials::linkFinished, this, &AuthMethodsViewModel::actionFinished);
    }
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &AuthMethodsViewModel::changed);
}

bool AuthMethodsViewModel::passphraseLinked() const
{
    return account_ && authmethods::rowsOf(account_->me()).passphraseLinked;
}
bool AuthMethodsViewModel::emailLinked() const { return account_ && authmethods::rowsOf(account_->me()).emailLinked; }
QString AuthMethodsViewModel::emailSubtitle() const
{
    return account_ ? authmethods::rowsOf(account_->me()).emailSubtitle : QString();
}
bool AuthMethodsViewModel::googleLinked() const { return account_ && authmethods::rowsOf(account_->me()).googleLinked; }

bool AuthMethodsViewModel::busy() const
{
    // Three states block the buttons: an action of this screen, a passphrase being linked, and a
    // new passphrase still on display.
    return busy_ || (credentials_ && (credentials_->linking() || credentials_->passphraseShown()));
}

void AuthMethodsViewModel::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    Q_EMIT changed();
}

bool AuthMethodsViewModel::detachPassphrase()
{
    if (busy() || !account_)
        return false;
    // Set before the account call is made, so a second press meanwhile is refused by the check
    // above.
    setBusy(true);
    detach(AuthMethodsFlows::act(QPointer<AuthMethodsViewModel>(this), account_->detachPassphrase(),
                                  &AppLocalizations::amPassphraseDeleted),
           lcAccount, "[account] passphrase removal");
    return true;
}

bool AuthMethodsViewModel::detachEmail()
{
    if (busy() || !account_)
        return false;
    setBusy(true);
    detach(AuthMethodsFlows::act(QPointer<AuthMethodsViewModel>(this), account_->detachEmail(),
                                  &AppLocalizations::amEmailDeleted),
           lcAccount, "[account] e-mail removal");
    return true;
}

QString AuthMethodsViewModel::emailError() const
{
    return emailError_.text();
}

QString AuthMethodsViewModel::passwordError() const
{
    return passwordError_.text();
}

bool AuthMethodsViewModel::linkEmail(const QString& email, const QString& password)
{
    // Both fields are checked before anything is refused, so both errors can show at once: "ann"
    // with "1234567" fails twice, "ann@host" with "12345678" clears both. This happens even while
    // busy.
    emailError_ = authmethods::emailErrorMessage(email);
    passwordError_ = authmethods::passwordErrorMessage(password);
    Q_EMIT changed();
    if (!emailError_.isNull() || !passwordError_.isNull() || busy() || !account_)
        return false;
    setBusy(true);
    // Validation saw the address as typed; the spaces around it are removed only here. The
    // password keeps its own.
    detach(AuthMethodsFlows::act(QPointer<AuthMethodsViewModel>(this), account_->attachEmail(email.trimmed(), password),
                                  &AppLocalizations::amEmailLinkedCheckInbox),
           lcAccount, "[account] e-mail link");
    return true;
}

void AuthMethodsViewModel::clearEmailErrors()
{
    emailError_ = {};
    passwordError_ = {};
    Q_EMIT changed();
}

bool AuthMethodsViewModel::linkPassphrase()
{
    // Leaves busy_ alone: the progress shows through credentials_->linking() in busy().
    return !busy() && account_ && credentials_ && credentials_->linkPassphrase();
}

} // namespace tarvex

#include "moc_AuthMethodsViewModel.cpp"
