#pragma once
// How long ago a past instant was, as the screens word it ("just now",
// "5m ago", "3h ago", "2d ago", then the local date as "2026-02-05").
// Shared by the support tickets and the devices and sessions screens.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace tarvex {

class AppLocalizations;

// `time` against `nowMs` (UTC epoch milliseconds): below a minute (or in
// the future) justNow; below an hour minutesAgo; below a day hoursAgo; below
// 30 days daysAgo; else the local date "yyyy-MM-dd". Whole units, truncated.
QString humanDelta(const QDateTime& time, qint64 nowMs, const AppLocalizations& m);

} // namespace tarvex
