/*
 * Runs the linking and removal of sign-in methods for a screen that may close before they end. Row
 * states are worked out from the account's profile on each read, and changes in the account, the
 * credentials object and the language are passed on as one signal so that bindings read again. The
 * e-mail link and the two removals raise a local busy flag and go through one shared coroutine;
 * passphrase linking runs in the credentials object, whose own state counts as busy too.
 */
#include "ui/screens/loginmethods/LoginMethodsViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/NewCredentials.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/loginmethods/LoginMethodsRules.h"

namespace tarvex {

namespace {

// Keeps the exception itself and words it inside the callback, so the text comes from the
// localizations the notice is given.
void noticeFailure(std::exception_ptr failure)
{
    Notices::post([failure](const AppLocalizations& m) { return loginmethods::actionErrorText(failure, m); });
}

} // namespace

// The actions. Each ends in one notice, also when the screen is gone
// meanwhile; only the busy flag needs the screen.
struct LoginMethodsFlows {
    using Self = QPointer<LoginMethodsViewModel>;

    // Runs one account call; its notice says how it went.
    static QCoro::Task<void> act(Self self, QCoro::Task<void> call, Notices::Text done)
    {
        // Held outside the try so that success and failure share the order below: the notice
        // first, then the busy flag, then the signal that the action ended.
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
        // Null when the view model was destroyed during the await; the notice needs no view model
        // and has been posted by then.
        if (self) {
            self->setBusy(false);
            Q_EMIT self->actionFinished();
        }
    }
};

LoginMethodsViewModel::LoginMethodsViewModel(QObject* parent)
    : LoginMethodsViewModel(SingletonSlot<AccountProvider>::get(), NewCredentials::instance(), parent)
{
}

LoginMethodsViewModel::LoginMethodsViewModel(AccountProvider* account, NewCredentials* credentials, QObject* parent)
    : QObject(parent), account_(account), credentials_(credentials)
{
    if (account_)
        connect(account_, &AccountProvider::changed, this, &LoginMethodsViewModel::changed);
    if (credentials_) {
        connect(credentials_, &NewCredentials::changed, this, &LoginMethodsViewModel::changed);
        connect(credentials_, &NewCredentials::linkFinished, this, &LoginMethodsViewModel::actionFinished);
    }
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &LoginMethodsViewModel::changed);
}

bool LoginMethodsViewModel::passphraseLinked() const
{
    return account_ && loginmethods::rowsOf(account_->me()).passphraseLinked;
}
bool LoginMethodsViewModel::emailLinked() const { return account_ && loginmethods::rowsOf(account_->me()).emailLinked; }
QString LoginMethodsViewModel::emailSubtitle() const
{
    return account_ ? loginmethods::rowsOf(account_->me()).emailSubtitle : QString();
}
bool LoginMethodsViewModel::googleLinked() const { return account_ && loginmethods::rowsOf(account_->me()).googleLinked; }

bool LoginMethodsViewModel::busy() const
{
    // While a passphrase link runs or its new passphrase is still shown, busy_ can be false and
    // this still returns true, which keeps the other actions from starting.
    return busy_ || (credentials_ && (credentials_->linking() || credentials_->passphraseShown()));
}

void LoginMethodsViewModel::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    Q_EMIT changed();
}

bool LoginMethodsViewModel::detachPassphrase()
{
    if (busy() || !account_)
        return false;
    // Raised before the account call because QCoro tasks start at once: if the call ended without
    // suspending, act would clear the flag first, and raising it afterwards would leave the screen
    // busy.
    setBusy(true);
    detach(LoginMethodsFlows::act(QPointer<LoginMethodsViewModel>(this), account_->detachPassphrase(),
                                  &AppLocalizations::amPassphraseDeleted),
           lcAccount, "[account] passphrase removal");
    return true;
}

bool LoginMethodsViewModel::detachEmail()
{
    if (busy() || !account_)
        return false;
    setBusy(true);
    detach(LoginMethodsFlows::act(QPointer<LoginMethodsViewModel>(this), account_->detachEmail(),
                                  &AppLocalizations::amEmailDeleted),
           lcAccount, "[account] e-mail removal");
    return true;
}

QString LoginMethodsViewModel::emailError() const
{
    return emailError_.text();
}

QString LoginMethodsViewModel::passwordError() const
{
    return passwordError_.text();
}

bool LoginMethodsViewModel::linkEmail(const QString& email, const QString& password)
{
    // Both fields are checked and announced before the busy test, so errors show even while
    // another action runs, and valid input removes those of the last try.
    emailError_ = loginmethods::emailErrorMessage(email);
    passwordError_ = loginmethods::passwordErrorMessage(password);
    Q_EMIT changed();
    if (!emailError_.isNull() || !passwordError_.isNull() || busy() || !account_)
        return false;
    setBusy(true);
    detach(LoginMethodsFlows::act(QPointer<LoginMethodsViewModel>(this), account_->attachEmail(email.trimmed(), password),
                                  &AppLocalizations::amEmailLinkedCheckInbox),
           lcAccount, "[account] e-mail link");
    return true;
}

void LoginMethodsViewModel::clearEmailErrors()
{
    emailError_ = {};
    passwordError_ = {};
    Q_EMIT changed();
}

bool LoginMethodsViewModel::linkPassphrase()
{
    // Leaves busy_ alone: credentials_ reports progress through linking(), and its linkFinished
    // reaches listeners as actionFinished.
    return !busy() && account_ && credentials_ && credentials_->linkPassphrase();
}

} // namespace tarvex

#include "moc_LoginMethodsViewModel.cpp"
