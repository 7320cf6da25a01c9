#include "ui/screens/referral/InviteeListModel.h"

namespace tarvex {

InviteeListModel::InviteeListModel(QObject* parent) : QAbstractListModel(parent) {}

InviteeListModel::Row InviteeListModel::rowOf(const ReferredUser& user, const QString& languageCode,
                                              const AppLocalizations& m)
{
    Row row;
    row.name = referral::inviteeName(user.email, m);
    row.anonymous = user.email.isEmpty();
    row.date = referral::inviteeDate(user.createdAt, languageCode);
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
    const int oldCount = int(rows_.size());
    replaceRowsInPlace(*this, rows_, next);
    if (int(rows_.size()) != oldCount)
        Q_EMIT countChanged();
}

int InviteeListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant InviteeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case NameRole:
        return row.name;
    case AnonymousRole:
        return row.anonymous;
    case DateRole:
        return row.date;
    case ChipRole:
        return row.chip;
    case ChipTextRole:
        return row.chipText;
    default:
        return {};
    }
}

QHash<int, QByteArray> InviteeListModel::roleNames() const
{
    return {{NameRole, "name"}, {AnonymousRole, "anonymous"}, {DateRole, "date"}, {ChipRole, "chip"},
            {ChipTextRole, "chipText"}};
}

} // namespace tarvex

#include "moc_InviteeListModel.cpp"
