#include "ui/NewCredentials.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "platform/Clipboard.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/authmethods/AuthMethodsRules.h"

#include <QQmlEngine>

namespace tarvex {

// The two requests. Each holds the object by a guard only because the root
// may go first at exit; no screen is waited for.
struct NewCredentialsFlows {
    using Self = QPointer<NewCredentials>;

    static QCoro::Task<void> signUp(Self self, QCoro::Task<std::optional<PassphraseSignupResult>> flow)
    {
        const std::optional<PassphraseSignupResult> result = co_await std::move(flow);
        if (!self)
            co_return;
        self->signingUp_ = false;
        // The lock was reset while this ran: whoever is at the device now proved nothing.
        const bool forfeited = std::exchange(self->signUpForfeited_, false);
        if (result && !forfeited) {
            self->accountShown_ = true;
            self->accountNumber_ = result->accountNumber;
            self->accountPassphrase_ = result->passphrase;
        }
        Q_EMIT self->changed();
    }

    static QCoro::Task<void> link(Self self, QPointer<AccountProvider> account)
    {
        std::exception_ptr failure;
        QString passphrase;
        const std::weak_ptr<SessionScope> scope = account->scope();
        try {
            QCoro::Task<QString> call = account->attachPassphrase();
            passphrase = co_await call;
        } catch (...) {
            failure = std::current_exception();
        }
        // A linked passphrase is a second way into an account that keeps its
        // first: once that account's session has ended, neither it nor the
        // link's failure is shown to whoever is at the window now.
        if (!account || !account->isCurrent(scope)) {
            passphrase.clear();
            if (self) {
                self->linking_ = false;
                Q_EMIT self->changed();
                Q_EMIT self->linkFinished();
            }
            co_return;
        }
        if (failure) {
            Notices::post([failure](const AppLocalizations& m) { return authmethods::actionErrorText(failure, m); });
        }
        if (!self)
            co_return;
        self->linking_ = false;
        if (!failure) {
            self->passphraseShown_ = true;
            self->linkedPassphrase_ = passphrase;
            // The disclosure is the session's: it closes with it, by whatever road it ends.
            if (auto live = scope.lock())
                live->whenClosed([self] {
                    if (self)
                        self->closePassphrase();
                });
        }
        Q_EMIT self->changed();
        Q_EMIT self->linkFinished();
    }
};

NewCredentials::NewCredentials(AccountProvider* account, Clipboard* clipboard, QObject* parent)
    : QObject(parent), account_(account), clipboard_(clipboard)
{
}

void NewCredentials::setInstance(NewCredentials* credentials) { SingletonSlot<NewCredentials>::set(credentials); }

NewCredentials* NewCredentials::instance() { return SingletonSlot<NewCredentials>::get(); }

NewCredentials* NewCredentials::create(QQmlEngine* qml, QJSEngine* js)
{
    return SingletonSlot<NewCredentials>::create(qml, js);
}

bool NewCredentials::signUp(const QString& language)
{
    if (!account_ || account_->busy() || signingUp_ || accountShown_)
        return false;
    signingUp_ = true;
    Q_EMIT changed();
    auto flow = account_->passphraseSignup(language);
    detach(NewCredentialsFlows::signUp(QPointer<NewCredentials>(this), std::move(flow)), lcAccount,
           "[account] anonymous sign-up");
    return true;
}

void NewCredentials::closeAccount()
{
    if (!accountShown_)
        return;
    accountShown_ = false;
    accountNumber_.clear();
    accountPassphrase_.clear();
    Q_EMIT changed();
}

bool NewCredentials::linkPassphrase()
{
    if (!account_ || linking_ || passphraseShown_)
        return false;
    linking_ = true;
    Q_EMIT changed();
    detach(NewCredentialsFlows::link(QPointer<NewCredentials>(this), account_), lcAccount, "[account] passphrase link");
    return true;
}

void NewCredentials::copyLinkedPassphrase()
{
    if (!passphraseShown_)
        return;
    if (clipboard_)
        clipboard_->copySecret(linkedPassphrase_);
    Notices::post(&AppLocalizations::copied);
}

void NewCredentials::copySelectedLinkedPassphrase(const QString& selected)
{
    if (!passphraseShown_ || selected.isEmpty() || !linkedPassphrase_.contains(selected))
        return;
    if (clipboard_)
        clipboard_->copySecret(selected);
}

void NewCredentials::sessionEnded(SessionEndReason reason)
{
    closePassphrase();
    if (reason != SessionEndReason::LockReset)
        return;
    // The forgotten-PIN road proves nothing of whoever took it: a new
    // account's credentials, owed or still being made, are not theirs to see.
    if (signingUp_)
        signUpForfeited_ = true;
    closeAccount();
}

void NewCredentials::closePassphrase()
{
    if (!passphraseShown_)
        return;
    passphraseShown_ = false;
    linkedPassphrase_.clear();
    Q_EMIT changed();
}

} // namespace tarvex

#include "moc_NewCredentials.cpp"
