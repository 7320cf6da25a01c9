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
    replaceRowsInPlace(*this, rows_, rows);
}

} // namespace tarvex

#include "moc_SpeedTestResultModel.cpp"
