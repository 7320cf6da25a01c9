/*
 * Turns the backend's invited users into display rows: rowOf() formats one user with the rules in
 * referral::, and setInvitees() builds the whole list and hands it to the base model in one call.
 * The texts are fixed when a row is built, so a change of language needs setInvitees() again.
 */
#include "ui/screens/referral/InviteeListModel.h"

namespace tarvex {

InviteeListModel::InviteeListModel(QObject* parent)
    : RowListModel({fieldRole(NameRole, "name", &Row::name), fieldRole(AnonymousRole, "anonymous", &Row::anonymous),
                    fieldRole(DateRole, "date", &Row::date), fieldRole(ChipRole, "chip", &Row::chip),
                    fieldRole(ChipTextRole, "chipText", &Row::chipText)},
                   parent)
{
}

InviteeListModel::Row InviteeListModel::rowOf(const ReferredUser& user, const QString& languageCode,
                                              const AppLocalizations& m)
{
    Row row;
    row.name = referral::inviteeName(user.email, m);
    row.anonymous = user.email.isEmpty();
    row.date = referral::inviteeDate(user.createdAt, languageCode);
    // The chip is worked out once and used for both fields, so icon and text cannot disagree.
    const RewardChip::Value chip = referral::rewardChip(user.rewardStatus);
    row.chip = chip;
    row.chipText = referral::rewardChipText(chip, user.rewardAmount, m);
    return row;
}

void InviteeListModel::setInvitees(const QList<ReferredUser>& users, const QString& languageCode,
                                   const AppLocalizations& m)
{
    QList<Row> next;
    next.reserve(users.size());
    for (const ReferredUser& user : users)
        next.append(rowOf(user, languageCode, m));
    setRows(next);
}

} // namespace tarvex

#include "moc_InviteeListModel.cpp"
