#pragma once
// One redemption of a promo code, shared by the subscription screen's promo
// card and the trial banner's dialog.

#include "ui/Messages.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvex {

class AccountOperations;
class AppLocalizations;

struct PromoOutcome {
    std::optional<qint64> benefitDays;  // set on success
    Message error;                      // the message of a failure
    bool ok() const { return benefitDays.has_value(); }
};

// Never throws: a failure of the request becomes its message.
QCoro::Task<PromoOutcome> redeemPromoCode(AccountOperations* account, QString code);

// "Promo applied." below one day, else the days granted.
QString promoSuccessText(const AppLocalizations& messages, qint64 benefitDays);

} // namespace tarvex
