/*
 * Shows the counters and the invited users of one reply. The load in the base class calls
 * refreshed(), which refills the row model, and the getters read the stored reply directly, giving
 * empty texts when there is none.
 */
#include "ui/screens/referral/ReferralStatsViewModel.h"

#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "ui/SingletonSlot.h"
#include "account/AccountProvider.h"

namespace tarvex {

ReferralStatsViewModel::ReferralStatsViewModel(QObject* parent)
    : ReferralStatsViewModel(SingletonSlot<AccountProvider>::get(), L10n::instance(), parent)
{
    // Called here rather than in the base constructor, where refreshed() would not yet reach this
    // class and invitees_ would not exist.
    reload();
}

ReferralStatsViewModel::ReferralStatsViewModel(AccountProvider* account, L10n* l10n, QObject* parent)
    : ReferralLoad(account, l10n, parent)
{
    loadState()->setEmptyText(TARVEX_MESSAGE(referralEmpty));
}

bool ReferralStatsViewModel::listShown() const
{
    if (!info())
        return false;
    const ReferralsInfo& i = *info();
    // With no rows, counters 0, 0, 0 show the list, while 3, 0, 0 hide it and unlistedText()
    // speaks instead.
    return invitees_.rowCount() > 0 || (i.invitedCount == 0 && i.pendingRewards == 0 && i.grantedRewards == 0);
}

QString ReferralStatsViewModel::unlistedText() const
{
    return info() && !listShown() ? messages().referralInvitedNotListed() : QString();
}

QString ReferralStatsViewModel::invitedCount() const
{
    return info() ? QString::number(info()->invitedCount) : QString();
}

QString ReferralStatsViewModel::pendingRewards() const
{
    return info() ? QString::number(info()->pendingRewards) : QString();
}

QString ReferralStatsViewModel::grantedRewards() const
{
    return info() ? QString::number(info()->grantedRewards) : QString();
}

void ReferralStatsViewModel::refreshed()
{
    // After a failed load the empty list clears the rows of the previous one.
    invitees_.setInvitees(info() ? info()->invited : QList<ReferredUser>{}, languageCode(), messages());
}

} // namespace tarvex

#include "moc_ReferralStatsViewModel.cpp"
