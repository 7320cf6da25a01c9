#pragma once
// The rules of the subscription screen and the billing banners: days left,
// the status of a subscription, amounts and dates as shown, and the message
// of a promo-code failure. Free functions, no QObject.

#include "backend/AccountRecords.h"
#include "ui/Messages.h"
#include "ui/Tone.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

namespace subscription {

// Whole days from `now` to `end`, cut toward zero (36 hours ahead give 1,
// 12 hours past give 0, 36 hours past give -1).
qint64 wholeDaysBetween(const QDateTime& now, const QDateTime& end);
// Day counts as shown: 0 to 999.
int clampDays(qint64 days);

// What the status card works out of a subscription.
struct SubscriptionState {
    qint64 daysLeft = 0;
    bool ended = false;      // cancelled, or the status is "cancelled" or "expired"
    bool cancelled = false;  // a cancellation time is present
    bool expiringSoon = false; // not ended and at most 7 days left (a passed end included)
};
SubscriptionState subscriptionState(const SubscriptionInfo& sub, const QDateTime& now);
// Bad when cancelled, Warn when expiring soon, else Accent.
Tone::Value statusTone(const SubscriptionState& state);
// The message of the status pill; empty when the status is shown as received.
Message statusLabelMessage(const SubscriptionInfo& sub, const SubscriptionState& state);

// The status card of an account without a subscription.
enum class AccountCard { Trial, Free, Lapsed };
AccountCard accountCard(const std::optional<MeResponse>& me);

// 1299 and "usd" read "12.99 USD"; 5 reads "0.05".
QString amountText(qint64 cents, const QString& currency);
// The local date as year-month-day ("2026-03-07"), ASCII digits in every language.
QString dayText(const QDateTime& time);

struct PaymentLook {
    QString icon;
    Tone::Value tone;
};
PaymentLook paymentLook(const QString& status);

// The backend's codes as the screen writes them, the same in every
// language: a payment's status and the plan upper-cased ("SUCCEEDED",
// "PRO_MONTHLY"); a payment's provider is shown as sent.
QString paymentStatusText(const QString& status);
QString planText(const QString& planCode);
// A payment's second line: its provider as sent, " · " and its day, each a
// value of its own (l10n/Bidi.h), so that in Persian the day after a Persian
// word still reads "2026-12-17".
QString paymentDetail(const QString& provider, const QDateTime& createdAt, const AppLocalizations& m);

// The code as the promo field draws it, which is what is sent: without
// surrounding blanks, each character in its upper case one for one, as the
// field's capitals draw it (" welcome30" is "WELCOME30"; "ß" stays). Empty
// for a field of blanks, which sends nothing.
QString promoCodeToSend(const QString& typed);

// The message of a failed redemption, by the failure's code.
Message promoErrorMessage(const QString& code);
// The message for a failure that is not an ApiException of the redeem call.
inline Message promoGenericErrorMessage() { return TARVEX_MESSAGE(promoErrorGeneric); }

// The trial banner, by the first row that applies.
enum class TrialBanner { None, Trial, Lapsed };
TrialBanner trialBanner(bool hasSession, const std::optional<MeResponse>& me, bool hasSubscription);

// The subscription banner: ended when the status is "expired" or the end has
// passed; ending soon when at most 7 whole days are left. A cancellation
// that has not reached its end counts as ending soon here.
enum class SubscriptionBanner { None, EndingSoon, Ended };
struct SubscriptionBannerState {
    SubscriptionBanner kind = SubscriptionBanner::None;
    qint64 daysLeft = 0;
};
SubscriptionBannerState subscriptionBanner(const std::optional<SubscriptionInfo>& sub, const QDateTime& now);

} // namespace subscription
} // namespace tarvex
