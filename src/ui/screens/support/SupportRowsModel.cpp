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
    replaceRowsInPlace(*this, rows_, rows);
}

} // namespace tarvex

#include "moc_SupportRowsModel.cpp"
