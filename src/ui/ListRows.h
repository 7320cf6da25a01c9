#pragma once
// List models over a row struct. A model names its roles once, in a table
// of (role, name, value); rows are updated in place: rows past the new end
// are removed, rows that stay and differ are announced with dataChanged,
// new rows are inserted at the end. A view keeps its place and its
// delegates this way.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <utility>

namespace tarvex {

// begin/end*Rows are protected: a model that calls this names it a friend
// with TARVEX_LIST_ROWS_FRIEND.
template <typename Model, typename Row>
void replaceRowsInPlace(Model& model, QList<Row>& rows, const QList<Row>& next)
{
    const int common = int(std::min(next.size(), rows.size()));
    if (next.size() < rows.size()) {
        model.beginRemoveRows({}, common, int(rows.size()) - 1);
        rows.resize(common);
        model.endRemoveRows();
    }
    for (int i = 0; i < common; ++i) {
        if (rows[i] == next[i])
            continue;
        rows[i] = next[i];
        Q_EMIT model.dataChanged(model.index(i), model.index(i));
    }
    if (next.size() > rows.size()) {
        model.beginInsertRows({}, common, int(next.size()) - 1);
        for (qsizetype i = common; i < next.size(); ++i)
            rows.push_back(next[i]);
        model.endInsertRows();
    }
}

} // namespace tarvex

#define TARVEX_LIST_ROWS_FRIEND \
    template <typename M, typename R> \
    friend void ::tarvex::replaceRowsInPlace(M&, QList<R>&, const QList<R>&)

namespace tarvex {

// What every row model shows QML besides its roles: the number of rows,
// announced whenever rows come or go.
class RowsModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit RowsModelBase(QObject* parent = nullptr);
    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();
};

// One role of a row model: its id, the name QML reads, and how a row gives
// its value.
template <typename Row>
struct ListRole {
    int id;
    QByteArray name;
    std::function<QVariant(const Row&)> value;
};

// A role that shows one field of the row as it is.
template <typename Row, typename T>
ListRole<Row> fieldRole(int id, const char* name, T Row::*field)
{
    return {id, name, [field](const Row& row) { return QVariant::fromValue(row.*field); }};
}

template <typename Row>
class RowListModel : public RowsModelBase {
public:
    using Roles = QList<ListRole<Row>>;

    explicit RowListModel(Roles roles, QObject* parent = nullptr) : RowsModelBase(parent), roles_(std::move(roles)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const Row* row = rowAt(index.row());
        if (!row || index.parent().isValid())
            return {};
        for (const ListRole<Row>& r : roles_) {
            if (r.id == role)
                return r.value(*row);
        }
        return {};
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (const ListRole<Row>& r : roles_)
            names.insert(r.id, r.name);
        return names;
    }

    // Rows that stay and differ are announced one by one; the count changes at the end.
    void setRows(const QList<Row>& rows) { replaceRowsInPlace(*this, rows_, rows); }
    // For rows that are other things than before: the view starts over.
    void resetRows(QList<Row> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const QList<Row>& rows() const { return rows_; }
    const Row* rowAt(int row) const { return row >= 0 && row < int(rows_.size()) ? &rows_[row] : nullptr; }

protected:
    // For a model whose roles read its own state beside the row: the table
    // is set once, in its constructor, after the members the roles read.
    void setRoles(Roles roles) { roles_ = std::move(roles); }
    // For a model that inserts or removes rows itself, inside begin/end*Rows.
    QList<Row>& mutableRows() { return rows_; }
    // Every row's `roles` changed (all roles when empty), say after a change of language.
    void allRowsChanged(const QList<int>& roles = {})
    {
        if (!rows_.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), roles);
    }

private:
    TARVEX_LIST_ROWS_FRIEND;
    Roles roles_;
    QList<Row> rows_;
};

} // namespace tarvex
