#include "ui/screens/support/SupportRowsModel.h"

namespace tarvex {

SupportRowsModel::SupportRowsModel(QByteArrayList roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles))
{
}

QVariant SupportRowsModel::data(const QModelIndex& index, int role) const
{
    const int at = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= rows_.size() || at < 0 || at >= roles_.size())
        return {};
    return rows_[index.row()].value(QString::fromLatin1(roles_[at]));
}

QHash<int, QByteArray> SupportRowsModel::roleNames() const
{
    QHash<int, QByteArray> out;
    for (int i = 0; i < roles_.size(); ++i)
        out.insert(Qt::UserRole + 1 + i, roles_[i]);
    return out;
}

void SupportRowsModel::setRows(QList<QVariantMap> rows)
{
    const int common = int(std::min(rows.size(), rows_.size()));
    if (rows.size() < rows_.size()) {
        beginRemoveRows({}, common, int(rows_.size()) - 1);
        rows_.resize(common);
        endRemoveRows();
    }
    for (int i = 0; i < common; ++i) {
        if (rows_[i] == rows[i])
            continue;
        rows_[i] = rows[i];
        Q_EMIT dataChanged(index(i), index(i));
    }
    if (rows.size() > rows_.size()) {
        beginInsertRows({}, common, int(rows.size()) - 1);
        for (qsizetype i = common; i < rows.size(); ++i)
            rows_.push_back(rows[i]);
        endInsertRows();
    }
}

} // namespace tarvex
