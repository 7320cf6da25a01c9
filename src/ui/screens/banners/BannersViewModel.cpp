/*
 * Decides which trial and subscription banners the connect screen shows, and with what tone, icon
 * and text. follow() takes session, profile and subscription from the account together with the
 * current time, stores the outcome and emits changed(); the getters only translate that stored
 * state. Texts are looked up at each read, so a language change needs the signal but no new
 * calculation. The two open functions hand a cabinet page to WebLinks without waiting.
 */
#include "ui/screens/banners/BannersViewModel.h"

#include "account/AccountProvider.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "ui/SingletonSlot.h"
#include "ui/WebLinks.h"

namespace tarvex {

BannersViewModel::BannersViewModel(QObject* parent)
    : BannersViewModel(SingletonSlot<AccountProvider>::get(), WebLinks::instance(), SystemClock::instance(),
                              parent)
{
}

// The clock is held by reference and must outlive this object; the account and links may be null
// or go away earlier.
BannersViewModel::BannersViewModel(AccountProvider* account, WebLinks* links, Clock& clock,
                                                 QObject* parent)
    : QObject(parent), account_(account), links_(links), clock_(clock)
{
    if (account_)
        connect(account_, &AccountProvider::changed, this, &BannersViewModel::follow);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &BannersViewModel::changed);
    // Fills the state once at the start, since the connection above reports only later changes.
    follow();
}

void BannersViewModel::follow()
{
    // The time is read only here, so the days left move on with the next account change, not by
    // themselves at midnight.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.wallMs());
    const bool session = account_ && account_->hasSession();
    const std::optional<MeResponse> me = account_ ? account_->me() : std::nullopt;
    const std::optional<SubscriptionInfo> sub = account_ ? account_->subscription() : std::nullopt;
    // The trial decision is also told whether a subscription exists, so both banners are worked
    // out from the same reading of the account.
    trial_ = subscription::trialBanner(session, me, sub.has_value());
    trialDays_ = me ? me->trialDaysLeft : 0;
    sub_ = subscription::subscriptionBanner(sub, now);
    Q_EMIT changed();
}

Tone::Value BannersViewModel::trialTone() const { return trialLapsed() ? Tone::Bad : Tone::Warn; }

QString BannersViewModel::trialIcon() const
{
    return trialLapsed() ? QStringLiteral("lock_clock") : QStringLiteral("hourglass_top");
}

QString BannersViewModel::trialTitle() const
{
    L10n* l10n = L10n::instance();
    // Empty without a translation source or when no trial banner is due, so the day count is never
    // put into words for a hidden banner.
    if (!l10n || !trialShown())
        return {};
    return trialLapsed() ? l10n->messages().trialEndedTitle()
                         : l10n->messages().trialBannerDaysLeft(subscription::clampDays(trialDays_));
}

QString BannersViewModel::trialBody() const
{
    L10n* l10n = L10n::instance();
    // Only a lapsed trial has a second line; a running one says everything in its title.
    return l10n && trialLapsed() ? l10n->messages().trialEndedBody() : QString();
}

Tone::Value BannersViewModel::subscriptionTone() const
{
    // Warn is also the answer for None, so the tone alone does not tell whether there is a banner.
    return sub_.kind == subscription::SubscriptionBanner::Ended ? Tone::Bad : Tone::Warn;
}

QString BannersViewModel::subscriptionIcon() const
{
    return sub_.kind == subscription::SubscriptionBanner::Ended ? QStringLiteral("lock_clock") : QStringLiteral("schedule");
}

QString BannersViewModel::subscriptionTitle() const
{
    L10n* l10n = L10n::instance();
    if (!l10n)
        return {};
    // Only EndingSoon uses the day count. None leaves the switch and gives an empty title.
    switch (sub_.kind) {
    case subscription::SubscriptionBanner::EndingSoon:
        return l10n->messages().subscriptionBannerExpiringSoon(subscription::clampDays(sub_.daysLeft));
    case subscription::SubscriptionBanner::Ended:
        return l10n->messages().subscriptionBannerExpiredTitle();
    case subscription::SubscriptionBanner::None:
        break;
    }
    return {};
}

QString BannersViewModel::subscriptionBody() const
{
    L10n* l10n = L10n::instance();
    return l10n && sub_.kind == subscription::SubscriptionBanner::Ended ? l10n->messages().subscriptionBannerExpiredBody()
                                                                     : QString();
}

void BannersViewModel::openSubscriptionPage()
{
    // Without a links object the press does nothing; otherwise the sign-in hand-off and its
    // fallback are left to WebLinks.
    if (links_)
        links_->openAccountWebPageDetached(QString::fromLatin1(weblinks::kSubscriptionPath));
}

void BannersViewModel::openBillingPage()
{
    if (links_)
        links_->openAccountWebPageDetached(QString::fromLatin1(weblinks::kBillingPath));
}

} // namespace tarvex

#include "moc_BannersViewModel.cpp"
