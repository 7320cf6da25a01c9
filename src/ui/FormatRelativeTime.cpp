/*
 * Words the age of an instant by testing ever larger units, with the local date as the last
 * resort.
 */
#include "ui/FormatRelativeTime.h"

#include "l10n/AppLocalizations.h"

namespace tarvex {

namespace {
QString twoDigits(int n) { return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n); }
} // namespace

QString humanDelta(const QDateTime& time, qint64 nowMs, const AppLocalizations& m)
{
    // Division truncates toward zero: 90 minutes gives minutes 90, hours 1, days 0, hence
    // hoursAgo(1). A future time gives minutes of zero or less, hence justNow.
    const qint64 d = nowMs - time.toMSecsSinceEpoch();
    const qint64 minutes = d / 60'000;
    const qint64 hours = d / 3'600'000;
    const qint64 days = d / 86'400'000;
    if (minutes < 1)
        return m.justNow();
    if (hours < 1)
        return m.minutesAgo(static_cast<int>(minutes));
    if (days < 1)
        return m.hoursAgo(static_cast<int>(hours));
    if (days < 30)
        return m.daysAgo(static_cast<int>(days));
    const QDate date = time.toLocalTime().date();
    return QString::number(date.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(date.month())
        + QLatin1Char('-') + twoDigits(date.day());
}

} // namespace tarvex
