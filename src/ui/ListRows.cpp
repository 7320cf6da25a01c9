/*
 * Funnels row insertions, removals and model resets into one countChanged signal, so a QML binding
 * on count reads it again.
 */
#include "ui/ListRows.h"

namespace tarvex {

RowsModelBase::RowsModelBase(QObject* parent) : QAbstractListModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &RowsModelBase::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RowsModelBase::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &RowsModelBase::countChanged);
}

} // namespace tarvex

#include "moc_ListRows.cpp"
