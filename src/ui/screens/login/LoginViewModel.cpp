/*
 * Runs the email sign-in and sign-up forms on top of the account. A submit validates its fields,
 * keeps the errors per form and hands the request to the account without waiting for it; progress
 * and failure come back through the account's changed() signal and are read by busy() and
 * errorText(). Field errors are stored as values and worded at each read, so they follow the
 * interface language.
 */
#include "ui/screens/login/LoginViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "backend/BuildSettings.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/login/LoginRules.h"
#include "ui/screens/login/SignInErrors.h"

namespace tarvex {

LoginViewModel::LoginViewModel(QObject* parent) : LoginViewModel(SingletonSlot<AccountProvider>::get(), parent) {}

LoginViewModel::LoginViewModel(AccountProvider* account, QObject* parent) : QObject(parent), account_(account)
{
    if (account_)
        connect(account_, &AccountProvider::changed, this, &LoginViewModel::changed);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &LoginViewModel::changed);
}

QString LoginViewModel::signInEmailError() const { return login::fieldErrorText(signInEmailError_, currentMessages()); }
QString LoginViewModel::signInPasswordError() const { return login::fieldErrorText(signInPasswordError_, currentMessages()); }
QString LoginViewModel::signUpEmailError() const { return login::fieldErrorText(signUpEmailError_, currentMessages()); }
QString LoginViewModel::signUpPasswordError() const { return login::fieldErrorText(signUpPasswordError_, currentMessages()); }

bool LoginViewModel::busy() const { return account_ && account_->busy(); }

QString LoginViewModel::errorText() const
{
    // The login error is optional: it is tested here before it is dereferenced below.
    if (!account_ || !account_->loginError())
        return {};
    const QString code = *account_->loginError();
    return signin::errorText(signin::Screen::EmailForm, code, currentMessages());
}

void LoginViewModel::setTab(int index)
{
    // Choosing the open tab again must not clear the error being shown.
    if (index == tab_)
        return;
    // A failure belongs to the form that was sent, so it is dropped before the other tab shows.
    // The field errors are kept per form and stay.
    if (account_)
        account_->clearLoginError();
    tab_ = index;
    Q_EMIT changed();
}

QString LoginViewModel::languageCode() const
{
    auto* l10n = L10n::instance();
    return l10n ? login::signInLanguageCode(l10n->language()) : QString();
}

// True means that a request was started, not that it succeeded. Both fields are checked before the
// decision, so an empty form shows both errors at once. The errors are also renewed while the
// account is busy, though no second request is sent then.
bool LoginViewModel::submitSignIn(const QString& email, const QString& password)
{
    signInEmailError_ = login::validateEmail(email);
    signInPasswordError_ = login::validateSignInPassword(password);
    Q_EMIT changed();
    if (signInEmailError_ != login::FieldError::None || signInPasswordError_ != login::FieldError::None || busy()
        || !account_)
        return false;
    // Its outcome reaches the screen through the account (busy, loginError).
    detach(account_->login(email.trimmed(), languageCode(), password), lcAccount, "[account] sign-in");
    return true;
}

bool LoginViewModel::submitSignUp(const QString& email, const QString& password)
{
    signUpEmailError_ = login::validateEmail(email);
    signUpPasswordError_ = login::validateSignUpPassword(password);
    Q_EMIT changed();
    if (signUpEmailError_ != login::FieldError::None || signUpPasswordError_ != login::FieldError::None || busy()
        || !account_)
        return false;
    // Only the email is trimmed; spaces at either end of a password are part of it and count
    // towards its length.
    detach(account_->registerAccount(email.trimmed(), languageCode(), password), lcAccount, "[account] sign-up");
    return true;
}

void LoginViewModel::afterFirstFrame()
{
    if (checkedServerUrl_ || !account_)
        return;
    // Set only once there is an account, so a call without one does not use up the single check.
    checkedServerUrl_ = true;
    if (account_->serverUrlText() != builtInBaseUrl())
        account_->setServerUrl();
}

} // namespace tarvex

#include "moc_LoginViewModel.cpp"
