#include "ui/ListRows.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;

namespace {

class WordModel final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole && index.row() < rows_.size() ? QVariant(rows_[index.row()]) : QVariant();
    }
    void setRows(const QStringList& rows) { replaceRowsInPlace(*this, rows_, rows); }
    const QStringList& rows() const { return rows_; }

private:
    TARVEX_LIST_ROWS_FRIEND;
    QStringList rows_;
};

// "first-last" of each signal's range, in the order the signals came.
QStringList ranges(const QSignalSpy& spy, int firstArg, int lastArg)
{
    QStringList out;
    for (const QList<QVariant>& call : spy) {
        const int first = firstArg == 0 ? call.at(0).toModelIndex().row() : call.at(firstArg).toInt();
        const int last = lastArg == 1 ? call.at(1).toModelIndex().row() : call.at(lastArg).toInt();
        out << QStringLiteral("%1-%2").arg(first).arg(last);
    }
    return out;
}

} // namespace

class ListRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void update_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("inserted");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("same rows") << abc << abc << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("fewer rows") << abc << QStringList{"a"} << QStringList{"1-2"} << QStringList{} << QStringList{};
        QTest::newRow("fewer, one changed") << abc << QStringList{"a", "x"} << QStringList{"2-2"} << QStringList{"1-1"} << QStringList{};
        QTest::newRow("more rows") << abc << QStringList{"a", "b", "c", "d", "e"} << QStringList{} << QStringList{} << QStringList{"3-4"};
        QTest::newRow("more, first changed") << abc << QStringList{"x", "b", "c", "d"} << QStringList{} << QStringList{"0-0"} << QStringList{"3-3"};
        QTest::newRow("changed rows") << abc << QStringList{"x", "b", "y"} << QStringList{} << QStringList{"0-0", "2-2"} << QStringList{};
        QTest::newRow("from empty") << QStringList{} << abc << QStringList{} << QStringList{} << QStringList{"0-2"};
        QTest::newRow("to empty") << abc << QStringList{} << QStringList{"0-2"} << QStringList{} << QStringList{};
    }
    void update()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, inserted);
        WordModel model;
        model.setRows(before);
        QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);

        model.setRows(after);

        QCOMPARE(ranges(removedSpy, 1, 2), removed);
        QCOMPARE(ranges(changedSpy, 0, 1), changed);
        QCOMPARE(ranges(insertedSpy, 1, 2), inserted);
        QCOMPARE(resetSpy.count(), 0);
        QCOMPARE(model.rows(), after);
        QCOMPARE(model.rowCount(), int(after.size()));
        for (int i = 0; i < int(after.size()); ++i)
            QCOMPARE(model.index(i).data().toString(), after[i]);
    }
};

QTEST_GUILESS_MAIN(ListRowsTest)
#include "ListRowsTest.moc"
