/*
 * Checks that a row list model turns a new set of rows into the smallest set of Qt model signals
 * instead of a reset. Two small models stand on RowListModel: one of plain strings for the table
 * of updates, one of a struct for role names, computed roles and the count. Each test fills the
 * model first and attaches its signal spies afterwards where only the next update should be
 * counted. The recorded signals are then reduced to "first-last" row ranges and compared with the
 * expected ones.
 */
#include "ui/ListRows.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;

namespace {

class WordModel final : public RowListModel<QString> {
public:
    WordModel() : RowListModel({{Qt::DisplayRole, "display", [](const QString& word) { return QVariant(word); }}}) {}
};

struct Fruit {
    QString name;
    int stock = 0;
    // Covers both fields, so a row whose stock alone differs is a different row; the pear update
    // in rowStruct depends on that.
    bool operator==(const Fruit&) const = default;
};

// Starting above Qt::UserRole keeps these apart from Qt's built-in roles, so DisplayRole has no
// entry in this model and yields an invalid value.
enum FruitRole { NameRole = Qt::UserRole + 1, StockRole, LabelRole };

// Name and stock are read straight from the struct's members, while the label is computed from
// both on request. A changed stock therefore changes the label as well: {"pear", 4} reads "pear
// (4)".
class FruitModel final : public RowListModel<Fruit> {
public:
    FruitModel()
        : RowListModel({fieldRole(NameRole, "name", &Fruit::name), fieldRole(StockRole, "stock", &Fruit::stock),
                        {LabelRole, "label",
                         [](const Fruit& f) { return QVariant(QStringLiteral("%1 (%2)").arg(f.name).arg(f.stock)); }}})
    {
    }
};

// "first-last" of each signal's range, in the order the signals came.
QStringList ranges(const QSignalSpy& spy, int firstArg, int lastArg)
{
    QStringList out;
    for (const QList<QVariant>& call : spy) {
        // dataChanged carries model indexes in arguments 0 and 1, whereas rowsInserted and
        // rowsRemoved carry a parent index in 0 and plain row numbers in 1 and 2. The argument
        // position therefore tells which way to read the row.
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
    // Rows are compared by position: surplus rows leave at the end, new ones join at the end, and
    // the positions present in both lists are checked for changes.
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
        // Three rows become two: row 2 is removed, and row 1 turns from b to x. Row 0 is equal and
        // stays silent.
        QTest::newRow("fewer, one changed") << abc << QStringList{"a", "x"} << QStringList{"2-2"} << QStringList{"1-1"} << QStringList{};
        QTest::newRow("more rows") << abc << QStringList{"a", "b", "c", "d", "e"} << QStringList{} << QStringList{} << QStringList{"3-4"};
        QTest::newRow("more, first changed") << abc << QStringList{"x", "b", "c", "d"} << QStringList{} << QStringList{"0-0"} << QStringList{"3-3"};
        // Row 1 did not change, so the expected result is two ranges, 0-0 and 2-2, and not one
        // range 0-2 spanning it.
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
        // Filled before the spies exist, so the signals of this first call are not counted.
        model.setRows(before);
        QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);

        model.setRows(after);

        QCOMPARE(ranges(removedSpy, 1, 2), removed);
        QCOMPARE(ranges(changedSpy, 0, 1), changed);
        QCOMPARE(ranges(insertedSpy, 1, 2), inserted);
        // A view drops its selection and scroll position on a reset, so even going to or from an
        // empty list must work through removals and insertions.
        QCOMPARE(resetSpy.count(), 0);
        QCOMPARE(model.rows(), after);
        QCOMPARE(model.rowCount(), int(after.size()));
        // Reads each row back through the model's data as a view does, besides comparing the
        // stored list above.
        for (int i = 0; i < int(after.size()); ++i)
            QCOMPARE(model.index(i).data().toString(), after[i]);
    }

    // A model over a row struct: its roles carry the names of its table, a
    // changed field announces only its own row, and `count` follows the rows.
    void rowStruct()
    {
        FruitModel model;
        const QHash<int, QByteArray> names{{NameRole, "name"}, {StockRole, "stock"}, {LabelRole, "label"}};
        QCOMPARE(model.roleNames(), names);
        QSignalSpy counts(&model, &RowsModelBase::countChanged);
        model.setRows({{"apple", 3}, {"pear", 5}, {"plum", 0}});
        // Three rows arrive in one call and the count is announced once, not once per row.
        QCOMPARE(counts.count(), 1);
        QCOMPARE(model.property("count").toInt(), 3);
        QCOMPARE(model.index(1).data(NameRole).toString(), QStringLiteral("pear"));
        QCOMPARE(model.index(1).data(StockRole).toInt(), 5);
        QCOMPARE(model.index(2).data(LabelRole).toString(), QStringLiteral("plum (0)"));
        QVERIFY(!model.index(0).data(Qt::DisplayRole).isValid());
        // Row 3 is one past the end, so its index is invalid and the data behind it must be an
        // invalid value rather than a read out of range.
        QVERIFY(!model.index(3).data(NameRole).isValid());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Only the pear's stock changes, from 5 to 4. The number of rows stays three, so the count
        // signal must remain at one.
        model.setRows({{"apple", 3}, {"pear", 4}, {"plum", 0}});
        QCOMPARE(ranges(changed, 0, 1), QStringList{"1-1"});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(counts.count(), 1);
        QCOMPARE(model.index(1).data(LabelRole).toString(), QStringLiteral("pear (4)"));

        model.setRows({{"apple", 3}});
        QCOMPARE(counts.count(), 2);
        QCOMPARE(model.property("count").toInt(), 1);
        // resetRows is the explicit way to replace everything: it emits modelReset once, and since
        // the count goes from 1 to 2, countChanged follows for the third time.
        model.resetRows({{"fig", 1}, {"kiwi", 2}});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(counts.count(), 3);
        QCOMPARE(model.index(0).data(NameRole).toString(), QStringLiteral("fig"));
    }
};

QTEST_GUILESS_MAIN(ListRowsTest)
#include "ListRowsTest.moc"
