/*
 * Decides how subscriptions, payments, promo codes and trial state are presented, as plain
 * functions of their arguments. Callers pass in the current time, so the day counts can be
 * reproduced. subscriptionState comes first on its path: its result feeds the status tone and
 * label. The banner functions work straight from the records instead. Backend codes are compared
 * exactly, in lower case, and most lookups have a fallback for unknown ones.
 */
#include "ui/screens/subscription/SubscriptionRules.h"

#include "l10n/Bidi.h"


#include <algorithm>

namespace tarvex::subscription {

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kSoonDays = 7;

QString twoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

} // namespace

// An end 47 hours ahead gives 1, one 25 hours past gives -1, and anything less than a day away on
// either side gives 0.
qint64 wholeDaysBetween(const QDateTime& now, const QDateTime& end)
{
    // Integer division cuts toward zero both ways.
    return now.msecsTo(end) / kDayMs;
}

// Clamped before narrowing, so the cast can't overflow: -3 becomes 0 and 1500 becomes 999.
int clampDays(qint64 days) { return int(std::clamp<qint64>(days, 0, 999)); }

SubscriptionState subscriptionState(const SubscriptionInfo& sub, const QDateTime& now)
{
    SubscriptionState s;
    s.daysLeft = wholeDaysBetween(now, sub.endAt);
    s.cancelled = sub.cancelledAt.has_value();
    s.ended = s.cancelled || sub.status == QLatin1String("cancelled") || sub.status == QLatin1String("expired");
    // Days are cut to whole ones, so an end 7 days and 23 hours away still counts as soon, while
    // one exactly 8 days away does not.
    s.expiringSoon = !s.ended && s.daysLeft <= kSoonDays;
    return s;
}

Tone::Value statusTone(const SubscriptionState& state)
{
    // cancelled and expiringSoon can't both hold, because a cancellation sets ended and that rules
    // out expiringSoon.
    if (state.cancelled)
        return Tone::Bad;
    if (state.expiringSoon)
        return Tone::Warn;
    return Tone::Accent;
}

Message statusLabelMessage(const SubscriptionInfo& sub, const SubscriptionState& state)
{
    // A cancellation date outweighs the status, so a subscription still marked "active" is
    // labelled cancelled.
    if (state.cancelled)
        return TARVEX_MESSAGE(subscriptionStatusCancelled);
    static const std::pair<const char*, Message> keys[] = {
        {"active", TARVEX_MESSAGE(subscriptionStatusActive)},
        {"trialing", TARVEX_MESSAGE(subscriptionStatusTrial)},
        {"past_due", TARVEX_MESSAGE(subscriptionStatusPastDue)},
        {"cancelled", TARVEX_MESSAGE(subscriptionStatusCancelled)},
        {"expired", TARVEX_MESSAGE(subscriptionStatusExpired)},
    };
    for (const auto& [status, key] : keys) {
        if (sub.status == QLatin1String(status))
            return key;
    }
    // An unknown status gives a default-constructed Message, not a guessed label.
    return {};
}

AccountCard accountCard(const std::optional<MeResponse>& me)
{
    // A trial is tested first and so wins over lapsed access.
    if (me && me->isTrial)
        return AccountCard::Trial;
    if (!me)
        return AccountCard::Free;
    return me->accessLapsed() ? AccountCard::Lapsed : AccountCard::Free;
}

QString amountText(qint64 cents, const QString& currency)
{
    const qint64 whole = cents / 100;
    const qint64 rest = cents % 100;
    // The sign comes from the full amount, because -50 cents have a whole part of 0 and would lose
    // their minus. The result is "-0.50", and a rest of 5 is padded to "05".
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(std::abs(whole)) + QLatin1Char('.') + twoDigits(int(std::abs(rest)))
        + QLatin1Char(' ') + currency.toUpper();
}

QString dayText(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    // The calendar day is that of the local time zone, so one instant can show different dates on
    // different devices.
    const QDate d = time.toLocalTime().date();
    return QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') + twoDigits(d.day());
}

PaymentLook paymentLook(const QString& status)
{
    if (status == QLatin1String("succeeded"))
        return {QStringLiteral("check_circle"), Tone::Accent};
    if (status == QLatin1String("refunded"))
        return {QStringLiteral("replay"), Tone::Warn};
    if (status == QLatin1String("failed"))
        return {QStringLiteral("cancel"), Tone::Bad};
    // Any other status, known to the backend or not, looks like a payment still waiting.
    return {QStringLiteral("hourglass_empty"), Tone::Muted};
}

QString paymentStatusText(const QString& status) { return status.toUpper(); }

QString planText(const QString& planCode) { return planCode.toUpper(); }

QString paymentDetail(const QString& provider, const QDateTime& createdAt, const AppLocalizations& m)
{
    return bidi::joined({provider, dayText(createdAt)}, QStringLiteral(" · "), m);
}

QString promoCodeToSend(const QString& typed)
{
    // QChar::toUpper maps one character to one, as the text engine does for
    // Font.AllUppercase; QString::toUpper would turn "ß" into "SS".
    QString out;
    const QString trimmed = typed.trimmed();
    out.reserve(trimmed.size());
    // Walks whole code points, so a letter outside the basic plane is mapped as one and not as two
    // surrogates.
    for (const char32_t c : trimmed.toUcs4()) {
        const char32_t upper = QChar::toUpper(c);
        out.append(QString::fromUcs4(&upper, 1));
    }
    return out;
}

Message promoErrorMessage(const QString& code)
{
    static const std::pair<const char*, Message> keys[] = {
        {"promo_not_found", TARVEX_MESSAGE(promoNotFound)},
        {"promo_unavailable", TARVEX_MESSAGE(promoUnavailable)},
        {"promo_already_used", TARVEX_MESSAGE(promoAlreadyUsed)},
        {"promo_invalid", TARVEX_MESSAGE(promoInvalid)},
    };
    for (const auto& [c, key] : keys) {
        if (code == QLatin1String(c))
            return key;
    }
    return promoGenericErrorMessage();
}

TrialBanner trialBanner(bool hasSession, const std::optional<MeResponse>& me, bool hasSubscription)
{
    if (!hasSession || !me)
        return TrialBanner::None;
    if (me->isTrial)
        return TrialBanner::Trial;
    // An existing subscription suppresses the lapsed banner, but not the trial banner, which is
    // decided above.
    if (me->accessLapsed() && !hasSubscription)
        return TrialBanner::Lapsed;
    return TrialBanner::None;
}

SubscriptionBannerState subscriptionBanner(const std::optional<SubscriptionInfo>& sub, const QDateTime& now)
{
    SubscriptionBannerState s;
    if (!sub)
        return s;
    s.daysLeft = wholeDaysBetween(now, sub->endAt);
    // The time is compared directly because daysLeft can't tell: an end five hours ago also gives
    // 0 days and would pass as ending soon.
    const bool ended = sub->status == QLatin1String("expired") || now > sub->endAt;
    if (ended)
        s.kind = SubscriptionBanner::Ended;
    else if (s.daysLeft <= kSoonDays)
        s.kind = SubscriptionBanner::EndingSoon;
    return s;
}

} // namespace tarvex::subscription


