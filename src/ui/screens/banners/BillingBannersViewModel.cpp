/*
 * Reduces the account's profile and subscription to the two banner states that the getters turn
 * into tone, icon and text. follow() is the one writer of trial_, trialDays_ and sub_: it runs
 * once at construction and again on each account notification, then emits changed so that bindings
 * read the getters again. No text is stored, so a language change needs only the same signal and
 * no recalculation. The two page methods use none of this state, just the link opener.
 */
#include "ui/screens/banners/BillingBannersViewModel.h"

#include "account/AccountProvider.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "ui/QmlTypes.h"
#include "ui/WebLinks.h"

namespace tarvex {

BillingBannersViewModel::BillingBannersViewModel(QObject* parent)
    : BillingBannersViewModel(SingletonSlot<AccountProvider>::get(), WebLinks::instance(), SystemClock::instance(),
                              parent)
{
}

BillingBannersViewModel::BillingBannersViewModel(AccountProvider* account, WebLinks* links, Clock& clock,
                                                 QObject* parent)
    : QObject(parent), account_(account), links_(links), clock_(clock)
{
    // Connected before the first follow() below, which picks up whatever the account already holds
    // without waiting for a notification.
    if (account_)
        connect(account_, &AccountProvider::changed, this, &BillingBannersViewModel::follow);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &BillingBannersViewModel::changed);
    follow();
}

// Takes a fresh snapshot of the account and recomputes both banners together, so the getters don't
// mix old and new data. Without an account the inputs are no session and two empty optionals. The
// clock is read here and not in the getters, so the days left stay as computed until the next run.
void BillingBannersViewModel::follow()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.wallMs());
    const bool session = account_ && account_->hasSession();
    const std::optional<MeResponse> me = account_ ? account_->me() : std::nullopt;
    const std::optional<SubscriptionInfo> sub = account_ ? account_->subscription() : std::nullopt;
    trial_ = billing::trialBanner(session, me, sub.has_value());
    // Kept as the profile gives it; trialTitle() clamps it when the message is built.
    trialDays_ = me ? me->trialDaysLeft : 0;
    sub_ = billing::subscriptionBanner(sub, now);
    Q_EMIT changed();
}

// None also falls to Warn here and to the hourglass below, which doesn't matter as trialShown() is
// false then.
Tone::Value BillingBannersViewModel::trialTone() const { return trialLapsed() ? Tone::Bad : Tone::Warn; }

QString BillingBannersViewModel::trialIcon() const
{
    return trialLapsed() ? QStringLiteral("lock_clock") : QStringLiteral("hourglass_top");
}

QString BillingBannersViewModel::trialTitle() const
{
    L10n* l10n = L10n::instance();
    if (!l10n || !trialShown())
        return {};
    return trialLapsed() ? l10n->messages().trialEndedTitle()
                         : l10n->messages().trialBannerDaysLeft(billing::clampDays(trialDays_));
}

// Only the lapsed strip has a body; while days remain the title says it all and this is empty.
QString BillingBannersViewModel::trialBody() const
{
    L10n* l10n = L10n::instance();
    return l10n && trialLapsed() ? l10n->messages().trialEndedBody() : QString();
}

Tone::Value BillingBannersViewModel::subscriptionTone() const
{
    return sub_.kind == billing::SubscriptionBanner::Ended ? Tone::Bad : Tone::Warn;
}

QString BillingBannersViewModel::subscriptionIcon() const
{
    return sub_.kind == billing::SubscriptionBanner::Ended ? QStringLiteral("lock_clock") : QStringLiteral("schedule");
}

// The days go through clampDays before they reach the message, as for the trial; None and a
// missing L10n give an empty title.
QString BillingBannersViewModel::subscriptionTitle() const
{
    L10n* l10n = L10n::instance();
    if (!l10n)
        return {};
    switch (sub_.kind) {
    case billing::SubscriptionBanner::EndingSoon:
        return l10n->messages().subscriptionBannerExpiringSoon(billing::clampDays(sub_.daysLeft));
    case billing::SubscriptionBanner::Ended:
        return l10n->messages().subscriptionBannerExpiredTitle();
    case billing::SubscriptionBanner::None:
        break;
    }
    return {};
}

QString BillingBannersViewModel::subscriptionBody() const
{
    L10n* l10n = L10n::instance();
    return l10n && sub_.kind == billing::SubscriptionBanner::Ended ? l10n->messages().subscriptionBannerExpiredBody()
                                                                     : QString();
}

void BillingBannersViewModel::openSubscriptionPage()
{
    if (links_)
        links_->openAccountWebPageDetached(QString::fromLatin1(weblinks::kSubscriptionPath));
}

void BillingBannersViewModel::openBillingPage()
{
    if (links_)
        links_->openAccountWebPageDetached(QString::fromLatin1(weblinks::kBillingPath));
}

} // namespace tarvex

#include "moc_BillingBannersViewModel.cpp"
