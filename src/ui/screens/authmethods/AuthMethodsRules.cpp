/*
 * Holds the decisions of the login-methods screen as functions without state: profile to rows,
 * dialog input to error messages, exception to notice text. A null Message means the field is
 * valid.
 */
#include "ui/screens/authmethods/AuthMethodsRules.h"

#include "account/AccountProvider.h"
#include "backend/BackendErrors.h"
#include "l10n/AppLocalizations.h"
#include "ui/screens/login/SignInErrors.h"

namespace tarvex::authmethods {

Rows rowsOf(const std::optional<MeResponse>& me)
{
    Rows rows;
    if (!me)
        return rows;
    rows.passphraseLinked = me->hasPassphrase;
    rows.emailLinked = me->hasPassword;
    // The address shows only with a password set: a profile with an e-mail but no password gets an
    // empty subtitle.
    rows.emailSubtitle = me->hasPassword ? me->email : QString();
    rows.googleLinked = me->oauthProvider == QLatin1String("google");
    return rows;
}

Message emailErrorMessage(const QString& email)
{
    return email.contains(QLatin1Char('@')) ? Message() : TARVEX_MESSAGE(amInvalidEmail);
}

Message passwordErrorMessage(const QString& password)
{
    // Counts UTF-16 units of the untrimmed text: seven letters fail, eight pass.
    return password.size() < 8 ? TARVEX_MESSAGE(amPasswordTooShort) : Message();
}

QString actionErrorText(std::exception_ptr failure, const AppLocalizations& m)
{
    try {
        // Needs a non-null pointer. The first matching handler wins, so the specific types stand
        // before std::exception.
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        const Message known = signin::errorMessage(signin::Screen::AuthMethods, e.message());
        return known.isNull() ? m.amActionFailed(e.toString()) : known.text(m);
    } catch (const AuthException& e) {
        return m.amAuthError(e.code());
    } catch (const AccountStateFailure& e) {
        return e.code();
    } catch (const std::exception& e) {
        return m.amActionFailed(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return m.amActionFailed(QStringLiteral("unknown failure"));
}

} // namespace tarvex::authmethods
