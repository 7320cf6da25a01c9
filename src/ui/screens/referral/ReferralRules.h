#pragma once
// What the referral screens show, worked out from the backend's reply: the
// sign-up link, the name, date and reward chip of an invited user.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

class AppLocalizations;

// The chip at the end of an invited user's row.
namespace RewardChip {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    Hidden,  // no chip
    Granted, // a check and "+N days"
    Pending, // a clock and "Pending"
};
Q_ENUM_NS(Value)

} // namespace RewardChip

namespace referral {

// The sign-up link of `code`: the web origin, "/app/", the interface language
// code, "/sign-up?ref=" and the code exactly as received. Slashes at the end
// of the origin are dropped, so that the path never starts with "//".
QString signUpLink(const QString& webOrigin, const QString& languageCode, const QString& code);

// "granted" and "pending" (exactly) have a chip; any other status has none.
RewardChip::Value rewardChip(const QString& rewardStatus);
// The chip's text; empty for Hidden.
QString rewardChipText(RewardChip::Value chip, qint64 rewardAmount, const AppLocalizations& m);

// The e-mail, or "Anonymous user" when it is empty.
QString inviteeName(const QString& email, const AppLocalizations& m);

// The short date of `languageCode` ("en", "ru", "zh", "fa" or "kk"), ASCII digits.
QString shortDate(const QDate& date, const QString& languageCode);
// The short date of the day the time names as received (not moved into the
// local zone); empty without a time.
QString inviteeDate(const std::optional<QDateTime>& createdAt, const QString& languageCode);

} // namespace referral
} // namespace tarvex
