#pragma once
// Updates a list model's rows in place: rows past the new end are removed,
// rows that stay and differ are announced with dataChanged, new rows are
// inserted at the end. A view keeps its place and its delegates this way.

#include <QAbstractListModel>
#include <QList>

#include <algorithm>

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
