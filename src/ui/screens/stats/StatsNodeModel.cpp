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
    replaceRowsInPlace(*this, rows_, rows);
}

} // namespace tarvex

#include "moc_StatsNodeModel.cpp"
