#pragma once
// Result rows of the speed-test screen: the leaderboard of this visit and
// the stored history share the row shape.

#include "ui/ListRows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace tarvex {

class SpeedTestResultModel final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        int rank = 0;        // from 1
        QString label;
        QString summary;
        QString time;        // local "yyyy-MM-dd HH:mm"
        bool failed = false;

        bool operator==(const Row&) const = default;
    };
    enum Role { RankRole = Qt::UserRole + 1, LabelRole, SummaryRole, TimeRole, FailedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rows that stay where they are are updated in place; a change of the
    // count inserts or removes at the end.
    void setRows(QList<Row> rows);
    const QList<Row>& rows() const { return rows_; }

private:
    TARVEX_LIST_ROWS_FRIEND;
    QList<Row> rows_;
};

} // namespace tarvex
