/*
 * Sends a promo code through a coroutine and turns the outcome into either an error text or a
 * close request with a notice. apply() starts redeem() detached, and busy_ spans the wait, so a
 * second call returns at once. The dialog may be destroyed while the request runs, so everything
 * needed before the check on self lives in locals.
 */
#include "ui/screens/banners/PromoDialogViewModel.h"

#include "account/AccountProvider.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/subscription/SubscriptionRules.h"
#include "ui/screens/subscription/PromoRedeem.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {
Q_LOGGING_CATEGORY(lcPromoDialog, "tarvex.ui.promo")
} // namespace

PromoDialogViewModel::PromoDialogViewModel(QObject* parent)
    : PromoDialogViewModel(SingletonSlot<AccountProvider>::get(), parent)
{
}

PromoDialogViewModel::PromoDialogViewModel(AccountProvider* account, QObject* parent)
    : QObject(parent), account_(account)
{
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &PromoDialogViewModel::changed);
}

QString PromoDialogViewModel::errorText() const
{
    return error_.text();
}

void PromoDialogViewModel::apply(const QString& code) { detach(redeem(code), lcPromoDialog, "promo code"); }

// The code is taken by value, so the coroutine owns its copy and doesn't depend on the string
// apply() was given.
QCoro::Task<void> PromoDialogViewModel::redeem(QString code)
{
    const QString trimmed = subscription::promoCodeToSend(code);
    if (trimmed.isEmpty() || busy_)
        co_return;
    QPointer<PromoDialogViewModel> self(this);
    QPointer<AccountProvider> account = account_;
    // Set before the first suspension, so that another call made during the wait is turned away;
    // the old error goes in the same signal.
    busy_ = true;
    error_ = {};
    Q_EMIT changed();

    QCoro::Task<PromoOutcome> redeeming = redeemPromoCode(account, trimmed);
    const PromoOutcome outcome = co_await redeeming;
    // Runs before the check on self and uses only locals: a redeemed code reloads the account even
    // when the dialog has gone.
    if (outcome.ok() && account) {
        // The new plan reaches the banners and the tunnel without waiting here.
        detach(account->refreshMe(), lcPromoDialog, "profile reload after a promo code");
        detach(account->refreshConfig(), lcPromoDialog, "configuration reload after a promo code");
    }
    if (!self)
        co_return;
    busy_ = false;
    if (!outcome.ok()) {
        error_ = outcome.error;
        Q_EMIT changed();
        co_return;
    }
    Q_EMIT changed();
    Q_EMIT closeRequested();
    // Past closeRequested no member is touched, just the local outcome, as the dialog may be
    // closing. The dereference relies on a successful outcome carrying benefitDays.
    Notices::post(
        [days = *outcome.benefitDays](const AppLocalizations& m) { return promoSuccessText(m, days); });
}

} // namespace tarvex

#include "moc_PromoDialogViewModel.cpp"
