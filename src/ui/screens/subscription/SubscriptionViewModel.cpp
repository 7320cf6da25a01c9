/*
 * Feeds the subscription screen from up to three reads made one after another: the profile, the
 * subscription and the payments. load() keeps the results in locals and writes them to the members
 * only after the last read, if no newer load has taken its turn, so the getters never meet a load
 * half stored. The getters build their texts and tones from those members, and from the live
 * profile, at each call; emitting changed() is therefore enough for a new language or profile.
 * card() decides which of the two sets of texts applies. redeem() has its own busy flag and, on
 * success, ends in a load behind the cards.
 */
#include "ui/screens/subscription/SubscriptionViewModel.h"

#include "account/AccountProvider.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "ui/LoadFailure.h"
#include "ui/SingletonSlot.h"
#include "ui/WebLinks.h"
#include "ui/screens/subscription/SubscriptionRules.h"
#include "ui/screens/subscription/PromoRedeem.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcSubscriptionScreen, "tarvex.ui.subscription")

QDateTime nowOf(const Clock& clock) { return QDateTime::fromMSecsSinceEpoch(clock.wallMs()); }

} // namespace

// Delegates first, so the connections to the account and the language exist before the first load
// starts.
SubscriptionViewModel::SubscriptionViewModel(QObject* parent)
    : SubscriptionViewModel(SingletonSlot<AccountProvider>::get(), WebLinks::instance(), SystemClock::instance(), parent)
{
    // The screen loads when it is made.
    reload();
}

// Starts no load; whoever uses this constructor calls reload() or load(). `clock` is kept as a
// reference and must outlive the object, while `account` and `links` sit in QPointers, may be null
// and are tested at each use.
SubscriptionViewModel::SubscriptionViewModel(AccountProvider* account, WebLinks* links, Clock& clock, QObject* parent)
    : QObject(parent), account_(account), links_(links), clock_(clock)
{
    paymentsState_.setEmptyText(TARVEX_MESSAGE(subscriptionHistoryEmpty));
    // The card without a subscription follows the profile as it changes.
    if (account_)
        connect(account_, &AccountProvider::changed, this, &SubscriptionViewModel::changed);
    // The texts are made in the getters and not stored, so a new language only needs the bindings
    // to read them again.
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &SubscriptionViewModel::changed);
}

// ---- load ----

void SubscriptionViewModel::reload() { detach(load(), lcSubscriptionScreen, "subscription load"); }

// After each read the turn is checked before a member is touched: during the wait the screen may
// have closed or a newer load may have begun. An early return leaves the members as they were.
QCoro::Task<void> SubscriptionViewModel::load(bool behind)
{
    // Taken before the first wait, so a load started during a read makes this turn stale and this
    // load ends without writing its results.
    const LatestWins<void>::Turn turn = loads_.take();
    // Only a load after a finished one keeps the cards on screen.
    if (behind) {
        loadState_.startBehind();
        paymentsState_.startBehind();
    } else {
        loadState_.start();
        paymentsState_.start();
    }

    // Lives in the coroutine's frame and turns null if the account goes away between two reads,
    // which is why each read below tests it again.
    QPointer<AccountProvider> account = account_;
    // Not replaced by a newer load, and the screen still there.
    auto current = [&] { return turn.current(); };

    // The profile: it also starts a reload of the account's own subscription.
    if (account) {
        QCoro::Task<void> readingProfile = account->refreshMe();
        co_await readingProfile;
    }
    if (!current())
        co_return;

    std::optional<SubscriptionInfo> subscription;
    std::exception_ptr subscriptionFailure;
    // The exception is held, not passed on, so the payments are still read when the subscription
    // fails. A missing account throws here to take the same path as a failed read.
    try {
        if (!account)
            throw AccountStateFailure(QStringLiteral("no_account"));
        QCoro::Task<std::optional<SubscriptionInfo>> reading = account->getSubscription();
        subscription = co_await reading;
    } catch (...) {
        subscriptionFailure = std::current_exception();
    }
    if (!current())
        co_return;

    QList<PaymentRecord> payments;
    std::exception_ptr paymentsFailure;
    // Held apart from the subscription's failure, so either card can fail while the other shows
    // its data.
    try {
        if (!account)
            throw AccountStateFailure(QStringLiteral("no_account"));
        QCoro::Task<QList<PaymentRecord>> reading = account->listPayments();
        payments = co_await reading;
    } catch (...) {
        paymentsFailure = std::current_exception();
    }
    if (!current())
        co_return;

    // Nothing suspends from here to the end, so no other load can cut in between these writes. A
    // failed read also drops the subscription of the load before, even when this load ran behind
    // the cards.
    subscription_ = subscriptionFailure ? std::nullopt : subscription;
    // The day count is fixed at this moment: an end 36 hours ahead gives 1, and still reads 1 on a
    // screen left open until the next load.
    state_ = subscription_ ? std::optional(subscription::subscriptionState(*subscription_, nowOf(clock_))) : std::nullopt;
    subscriptionFailure_ = subscriptionFailure ? loadFailureMessage(subscriptionFailure) : Message();
    // Without a profile the account's state is unknown: that is a failure too,
    // not a free plan.
    profileFailure_ = (!account || !account->me()) ? TARVEX_MESSAGE(errUnexpectedError) : Message();
    // Set before finish() below asks for the row count; a failure empties the list, so rows of an
    // earlier load do not stay under it.
    payments_.setPayments(paymentsFailure ? QList<PaymentRecord>{} : payments);
    Q_EMIT changed();
    if (paymentsFailure)
        paymentsState_.fail(paymentsFailure);
    else
        paymentsState_.finish(payments_.rowCount());
    loadState_.finish();
}

// ---- status card ----

std::optional<subscription::AccountCard> SubscriptionViewModel::accountCardKind() const
{
    if (!account_ || !account_->me())
        return std::nullopt;
    return subscription::accountCard(account_->me());
}

// The order matters: a failed subscription read wins, then a subscription, and only then the
// profile. The profile is read live, so without a subscription the card can change between two
// loads; without a profile it is Failed, not Free.
SubscriptionViewModel::Card SubscriptionViewModel::card() const
{
    if (!subscriptionFailure_.isNull())
        return Card::Failed;
    if (subscription_)
        return Card::Subscription;
    const auto kind = accountCardKind();
    if (!kind)
        return Card::Failed;
    switch (*kind) {
    case subscription::AccountCard::Trial:
        return Card::Trial;
    case subscription::AccountCard::Lapsed:
        return Card::Lapsed;
    case subscription::AccountCard::Free:
        break;
    }
    return Card::Free;
}

QString SubscriptionViewModel::cardErrorText() const
{
    if (card() != Card::Failed)
        return {};
    // The subscription's failure goes first, in the same order as in card(); the profile's message
    // is used only when that read succeeded.
    return (subscriptionFailure_.isNull() ? profileFailure_ : subscriptionFailure_).text();
}

QString SubscriptionViewModel::planTitle() const
{
    return subscription_ ? subscription::planText(subscription_->planCode) : QString();
}

QString SubscriptionViewModel::statusLabel() const
{
    // load() sets and clears both together; testing both keeps the two dereferences below valid on
    // their own.
    if (!subscription_ || !state_)
        return {};
    const Message label = subscription::statusLabelMessage(*subscription_, *state_);
    return label.isNull() ? subscription_->status : label.text();
}

QString SubscriptionViewModel::endDateText() const
{
    return subscription_ ? subscription::dayText(subscription_->endAt) : QString();
}

QString SubscriptionViewModel::autoRenewText() const
{
    if (!subscription_)
        return {};
    return subscription_->autoRenew ? currentMessages().subscriptionAutoRenewOn()
                                    : currentMessages().subscriptionAutoRenewOff();
}

QString SubscriptionViewModel::cycleText() const
{
    if (!subscription_)
        return {};
    return bidi::quantity(QString::number(subscription_->cycleMonths), currentMessages().subscriptionMonths(),
                          currentMessages());
}

QString SubscriptionViewModel::warningText() const
{
    L10n* l10n = L10n::instance();
    if (!state_ || !state_->expiringSoon || !l10n)
        return {};
    // A passed end can also count as expiring soon, so daysLeft may be negative: an end 36 hours
    // past gives -1, which the clamp shows as 0.
    return l10n->messages().subscriptionExpiringWarning(subscription::clampDays(state_->daysLeft));
}

QString SubscriptionViewModel::accountIcon() const
{
    switch (card()) {
    case Card::Trial:
        return QStringLiteral("hourglass_top");
    case Card::Lapsed:
        return QStringLiteral("lock_clock");
    default:
        return QStringLiteral("workspace_premium");
    }
}

// Failed shares the tone of Lapsed, but in the icon and the two texts it falls to the defaults;
// its message comes from cardErrorText().
Tone::Value SubscriptionViewModel::accountTone() const
{
    switch (card()) {
    case Card::Trial:
        return Tone::Warn;
    case Card::Lapsed:
    case Card::Failed:
        return Tone::Bad;
    default:
        return Tone::Accent;
    }
}

QString SubscriptionViewModel::accountTitle() const
{
    switch (card()) {
    case Card::Trial:
        return currentMessages().trialStatusTitle();
    case Card::Lapsed:
        return currentMessages().trialEndedTitle();
    case Card::Free:
        return currentMessages().subscriptionFree();
    default:
        return {};
    }
}

QString SubscriptionViewModel::accountBody() const
{
    switch (card()) {
    case Card::Trial: {
        L10n* l10n = L10n::instance();
        // card() answers Trial only while the account and its profile are there, so this
        // dereference holds.
        return l10n ? l10n->messages().trialStatusBody(subscription::clampDays(account_->me()->trialDaysLeft)) : QString();
    }
    case Card::Lapsed:
        return currentMessages().trialEndedBody();
    case Card::Free:
        return currentMessages().subscriptionFreeBody();
    default:
        return {};
    }
}

void SubscriptionViewModel::openCabinet()
{
    if (!links_)
        return;
    // The callback holds its own guarded pointer, so it can still be called after the screen is
    // destroyed and then answers false.
    QPointer<SubscriptionViewModel> self(this);
    // The notice of a browser that did not start shows only while the screen does.
    std::function<bool()> stillShown = [self] { return !self.isNull(); };
    detach(links_->openAccountWebPage(QString::fromLatin1(weblinks::kSubscriptionPath), std::move(stillShown)),
           lcSubscriptionScreen, "subscription web page");
}

// ---- promo card ----

QString SubscriptionViewModel::promoSuccessText() const
{
    L10n* l10n = L10n::instance();
    // The days are set only by a successful redemption and reset when the next one starts, so no
    // success text shows during a request or after a failure.
    return promoDays_ && l10n ? tarvex::promoSuccessText(l10n->messages(), *promoDays_) : QString();
}

QString SubscriptionViewModel::promoErrorText() const { return promoError_.text(); }

void SubscriptionViewModel::redeemPromo(const QString& code) { detach(redeem(code), lcSubscriptionScreen, "promo code"); }

// `code` is taken by value because the coroutine outlives the call: a reference could dangle after
// the first suspension.
QCoro::Task<void> SubscriptionViewModel::redeem(QString code)
{
    const QString trimmed = subscription::promoCodeToSend(code);
    if (trimmed.isEmpty() || promoBusy_)
        co_return;
    QPointer<SubscriptionViewModel> self(this);
    // Set before the wait, so a second press during the request ends at the check above. The old
    // result is cleared with it and does not stand beside the new request.
    promoBusy_ = true;
    promoDays_.reset();
    promoError_ = {};
    Q_EMIT changed();

    QCoro::Task<PromoOutcome> redeeming = redeemPromoCode(account_, trimmed);
    const PromoOutcome outcome = co_await redeeming;
    // The screen may have closed during the request; no member may be touched before this check.
    if (!self)
        co_return;
    // Cleared before either way out, so a failed code can be tried again at once and the reload
    // below does not hold the promo card busy.
    promoBusy_ = false;
    if (!outcome.ok()) {
        promoError_ = outcome.error;
        Q_EMIT changed();
        co_return;
    }
    promoDays_ = outcome.benefitDays;
    Q_EMIT changed();
    Q_EMIT promoRedeemed();
    // The new plan shows once the reload is in; the card keeps its text meanwhile.
    QCoro::Task<void> reloading = load(/*behind=*/true);
    co_await reloading;
}

} // namespace tarvex

#include "moc_SubscriptionViewModel.cpp"
