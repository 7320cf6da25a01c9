#include "ui/screens/account/AccountFormat.h"

#include "l10n/AppLocalizations.h"
#include "l10n/Bidi.h"

#include <QStringList>

namespace tarvex::account {

namespace {
const QString kDash = QStringLiteral("\u2014");
}

QString headline(const std::optional<MeResponse>& me, const AppLocalizations& m)
{
    if (me && !me->email.isEmpty())
        return me->email;
    if (me && !me->accountNumber.isEmpty())
        return m.accAccountLabel(me->accountNumber);
    return kDash;
}

QString planText(const std::optional<MeResponse>& me)
{
    return me ? me->plan : kDash;
}

QString summariseMethods(const MeResponse& me, const AppLocalizations& m)
{
    QStringList methods;
    if (me.hasPassphrase)
        methods.append(m.accPassphrase());
    // These two are names, the same in every language.
    if (me.hasPassword)
        methods.append(QStringLiteral("email"));
    if (me.oauthProvider == QLatin1String("google"))
        methods.append(QStringLiteral("Google"));
    // Each method a value of its own, so a right-to-left list keeps its order.
    return methods.isEmpty() ? m.accNoLoginMethods()
                             : m.accLinkedMethods(bidi::joined(methods, QStringLiteral(", "), m));
}

bool hasLoginMethods(const std::optional<MeResponse>& me)
{
    return me && (me->hasPassphrase || me->hasPassword || !me->oauthProvider.isEmpty());
}

} // namespace tarvex::account
