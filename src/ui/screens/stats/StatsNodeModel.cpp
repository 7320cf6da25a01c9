#include "ui/screens/stats/StatsNodeModel.h"

namespace tarvex {

QVariant StatsNodeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const stats::NodeRow& r = rows_[index.row()];
    switch (role) {
    case LabelRole:
        return r.label;
    case BytesRole:
        return stats::formatBytes(r.bytes);
    case FractionRole:
        return r.fraction;
    default:
        return {};
    }
}

QHash<int, QByteArray> StatsNodeModel::roleNames() const
{
    return {{LabelRole, "label"}, {BytesRole, "bytes"}, {FractionRole, "fraction"}};
}

void StatsNodeModel::setRows(QList<stats::NodeRow> rows)
{
    const int common = int(std::min(rows.size(), rows_.size()));
    if (rows.size() < rows_.size()) {
        beginRemoveRows({}, common, int(rows_.size()) - 1);
        rows_.resize(common);
        endRemoveRows();
    }
    for (int i = 0; i < common; ++i) {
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
