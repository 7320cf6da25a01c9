/*
 * Sends a promo code to the account and folds each result into one outcome: days on success,
 * otherwise a message to show. Callers test ok() rather than catching exceptions.
 */
#include "ui/screens/subscription/PromoRedeem.h"

#include "account/AccountOperations.h"
#include "backend/BackendErrors.h"
#include "l10n/AppLocalizations.h"
#include "ui/screens/subscription/SubscriptionRules.h"

#include <QPointer>

#include <limits>

namespace tarvex {

QCoro::Task<PromoOutcome> redeemPromoCode(AccountOperations* account, QString code)
{
    PromoOutcome out;
    if (!account) {
        out.error = subscription::promoGenericErrorMessage();
        co_return out;
    }
    try {
        QCoro::Task<PromoRedemption> redeeming = account->redeemPromo(code);
        const PromoRedemption redemption = co_await redeeming;
        out.benefitDays = redemption.benefitDays;
    } catch (const ApiException& e) {
        // The exception's message serves as the error code here; codes without an entry get the
        // generic text.
        out.error = subscription::promoErrorMessage(e.message());
    } catch (...) {
        out.error = subscription::promoGenericErrorMessage();
    }
    co_return out;
}

QString promoSuccessText(const AppLocalizations& messages, qint64 benefitDays)
{
    if (benefitDays < 1)
        return messages.promoSuccessGeneric();
    // Capped before the cast, since the message takes an int and a larger 64-bit count would not
    // fit.
    return messages.promoSuccessDays(int(std::min<qint64>(benefitDays, std::numeric_limits<int>::max())));
}

} // namespace tarvex
