#pragma once
// The rows of the ticket list and of a thread: each row a map of named
// values, one role per name, updated in place where rows stay.

#include "ui/ListRows.h"

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariantMap>

namespace tarvex {

class SupportRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SupportRowsModel(QByteArrayList roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return rows_; }

private:
    TARVEX_LIST_ROWS_FRIEND;
    QByteArrayList roles_;
    QList<QVariantMap> rows_;
};

} // namespace tarvex
