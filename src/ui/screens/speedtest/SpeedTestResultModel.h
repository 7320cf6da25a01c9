#pragma once
// Result rows of the speed-test screen: the leaderboard of this visit and
// the stored history share the row shape.

#include "ui/ListRows.h"

#include <QList>
#include <QString>

namespace tarvex {

struct SpeedTestResultRow {
    int rank = 0;        // from 1
    QString label;
    QString summary;
    QString time;        // local "yyyy-MM-dd HH:mm"
    bool failed = false;

    bool operator==(const SpeedTestResultRow&) const = default;
};

// Rows that stay where they are are updated in place; a change of the
// count inserts or removes at the end.
class SpeedTestResultModel final : public RowListModel<SpeedTestResultRow> {
    Q_OBJECT
public:
    using Row = SpeedTestResultRow;
    enum Role { RankRole = Qt::UserRole + 1, LabelRole, SummaryRole, TimeRole, FailedRole };

    explicit SpeedTestResultModel(QObject* parent = nullptr);
};

} // namespace tarvex
