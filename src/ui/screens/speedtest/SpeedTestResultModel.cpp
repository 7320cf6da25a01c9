#include "ui/screens/speedtest/SpeedTestResultModel.h"

namespace tarvex {

QVariant SpeedTestResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& r = rows_[index.row()];
    switch (role) {
    case RankRole:
        return r.rank;
    case LabelRole:
        return r.label;
    case SummaryRole:
        return r.summary;
    case TimeRole:
        return r.time;
    case FailedRole:
        return r.failed;
    default:
        return {};
    }
}

QHash<int, QByteArray> SpeedTestResultModel::roleNames() const
{
    return {{RankRole, "rank"}, {LabelRole, "label"}, {SummaryRole, "summary"}, {TimeRole, "time"}, {FailedRole, "failed"}};
}

void SpeedTestResultModel::setRows(QList<Row> rows)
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
