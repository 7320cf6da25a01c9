/*
 * Pure functions that turn fields of the backend's reply into display text: the sign-up link, the
 * reward chip, the name and the date. They keep no state and take the language or the messages as
 * arguments, so the caller decides when texts are rebuilt.
 */
#include "ui/screens/referral/ReferralRules.h"

#include "l10n/AppLocalizations.h"

#include <algorithm>
#include <limits>

namespace tarvex::referral {

namespace {

QString twoDigits(int n) { return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n); }

} // namespace

QString signUpLink(const QString& webOrigin, const QString& languageCode, const QString& code)
{
    QString origin = webOrigin;
    // Removes all trailing slashes, not just one: "host//" becomes "host".
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin + QStringLiteral("/app/") + languageCode + QStringLiteral("/sign-up?ref=") + code;
}

RewardChip::Value rewardChip(const QString& rewardStatus)
{
    // The comparison is case-sensitive, so "Granted" falls through to Hidden.
    if (rewardStatus == QLatin1String("granted"))
        return RewardChip::Granted;
    if (rewardStatus == QLatin1String("pending"))
        return RewardChip::Pending;
    return RewardChip::Hidden;
}

QString rewardChipText(RewardChip::Value chip, qint64 rewardAmount, const AppLocalizations& m)
{
    switch (chip) {
    case RewardChip::Granted: {
        constexpr qint64 lo = std::numeric_limits<int>::min();
        constexpr qint64 hi = std::numeric_limits<int>::max();
        // The message takes an int, so the amount is clamped before the cast: 3000000000 becomes
        // 2147483647 instead of wrapping to a negative number.
        return m.referralRewardDays(int(std::clamp(rewardAmount, lo, hi)));
    }
    case RewardChip::Pending:
        return m.referralRewardPending();
    case RewardChip::Hidden:
        break;
    }
    return {};
}

QString inviteeName(const QString& email, const AppLocalizations& m)
{
    return email.isEmpty() ? m.referralAnon() : email;
}

QString shortDate(const QDate& date, const QString& languageCode)
{
    if (!date.isValid())
        return {};
    const QString y = QString::number(date.year());
    const QString mo = QString::number(date.month());
    const QString d = QString::number(date.day());
    // 5 March 2024 is "05.03.2024" here, "2024/3/5" in the next branch and "3/5/2024" for every
    // other language code.
    if (languageCode == u"ru" || languageCode == u"kk")
        return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.') + y;
    if (languageCode == u"zh" || languageCode == u"fa")
        return y + QLatin1Char('/') + mo + QLatin1Char('/') + d;
    return mo + QLatin1Char('/') + d + QLatin1Char('/') + y;
}

QString inviteeDate(const std::optional<QDateTime>& createdAt, const QString& languageCode)
{
    // A time can be present and still invalid; both cases give an empty text.
    if (!createdAt || !createdAt->isValid())
        return {};
    return shortDate(createdAt->date(), languageCode);
}

} // namespace tarvex::referral

#include "moc_ReferralRules.cpp"
