#pragma once
// The rows by server of the usage screen.

#include "ui/screens/stats/StatsFormat.h"

#include "ui/ListRows.h"

#include <QAbstractListModel>

namespace tarvex {

class StatsNodeModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LabelRole = Qt::UserRole + 1, BytesRole, FractionRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rows that stay are updated in place; the rest are inserted or removed at the end.
    void setRows(QList<stats::NodeRow> rows);
    const QList<stats::NodeRow>& rows() const { return rows_; }

private:
    TARVEX_LIST_ROWS_FRIEND;
    QList<stats::NodeRow> rows_;
};

} // namespace tarvex
