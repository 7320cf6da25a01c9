// The usage screen's rules as tables.

#include "ui/screens/stats/StatsFormat.h"

#include <QTest>

#include <memory>

using namespace tarvex;
using namespace tarvex::stats;

// Checks the functions that turn raw usage numbers into what the usage screen draws: byte texts,
// quota state, period labels, server rows and chart bars. Bytes and quota are tables: Qt Test
// calls the `_data` slot first, then the slot of the same name once per row. The other slots
// compare directly. The slots share no state, so each can run alone.
class StatsFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Units step by 1024 and the text keeps three significant digits: 5 gives 5.00, 90 gives 90.0,
    // and 1536 / 1024 gives 1.50 KB. A four-digit whole part is not cut, so 1023 prints in full.
    // Negative counts read as zero.
    void bytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("negative") << qint64(-5) << "0 B";
        QTest::newRow("five") << qint64(5) << "5.00 B";
        QTest::newRow("ninety") << qint64(90) << "90.0 B";
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("10 MB") << qint64(10) * 1024 * 1024 << "10.0 MB";
        // TB is the last unit, however large the number. The leading qint64 keeps the product in
        // 64 bits; as int it would overflow.
        QTest::newRow("2048 TB stops at TB") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048 TB";
    }
    void bytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatBytes(bytes), text);
    }

    // The limit is the sum of used and remaining: 90 + 10 = 100, so the fraction is 0.9. A
    // remaining of -1 stands for no quota and leaves limit and fraction at 0. The warning starts
    // at exactly 0.9.
    void quota_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("warning");
        QTest::newRow("no quota") << qint64(500) << qint64(-1) << true << qint64(0) << 0.0 << false;
        QTest::newRow("90 of 100 warns") << qint64(90) << qint64(10) << false << qint64(100) << 0.9 << true;
        QTest::newRow("89 of 100 does not") << qint64(89) << qint64(11) << false << qint64(100) << 0.89 << false;
        QTest::newRow("nothing left: full") << qint64(70) << qint64(0) << false << qint64(70) << 1.0 << true;
        // Here the limit is 0 + 0, and dividing by it would give NaN; an untouched empty quota has
        // to read as 0 without a warning.
        QTest::newRow("empty quota, nothing used") << qint64(0) << qint64(0) << false << qint64(0) << 0.0 << false;
    }
    void quota()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, remaining);
        QFETCH(bool, unlimited);
        QFETCH(qint64, limit);
        QFETCH(double, fraction);
        QFETCH(bool, warning);
        const Quota q = quotaOf(used, remaining);
        QCOMPARE(q.unlimited, unlimited);
        QCOMPARE(q.limit, limit);
        // qFuzzyCompare is relative and does not work against 0, which two rows expect, so both
        // sides are raised by 1.
        QVERIFY(qFuzzyCompare(q.fraction + 1, fraction + 1));
        QCOMPARE(q.warning, warning);
    }

    void periods()
    {
        QCOMPARE(periodLabelMessage(QStringLiteral("1d")), QStringLiteral("statsPeriod1d"));
        QCOMPARE(periodLabelMessage(QStringLiteral("30d")), QStringLiteral("statsPeriod30d"));
        QCOMPARE(periodLabelMessage(QStringLiteral("90d")), QStringLiteral("statsPeriod90d"));
        QCOMPARE(periodLabelMessage(QStringLiteral("7d")), QStringLiteral("statsPeriod7d"));
        QCOMPARE(periodLabelMessage(QStringLiteral("365d")), QStringLiteral("statsPeriod7d"));
    }

    void nodesTopTenLargestFirst()
    {
        QList<UsageByNode> nodes;
        // A node's total is up plus down, 40 * i, so the input rises from 40 to 480 and has to
        // come out reversed, without nodes 1 and 2.
        for (int i = 1; i <= 12; ++i)
            nodes.push_back({QStringLiteral("n%1").arg(i), i == 3 ? QString() : QStringLiteral("h%1").arg(i),
                             i == 12 ? QStringLiteral("DE") : QString(), qint64(i) * 10, qint64(i) * 30});
        const std::unique_ptr<AppLocalizations> en = makeAppLocalizationsEn();
        const QList<NodeRow> rows = nodeRows(nodes, *en);
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows.first().label, QStringLiteral("h12 · DE"));
        QCOMPARE(rows.first().bytes, qint64(480));
        QCOMPARE(rows.first().fraction, 1.0);
        QCOMPARE(rows.last().label, QStringLiteral("n3")); // no host name: the node id
        QCOMPARE(rows.last().fraction, 120.0 / 480.0);
        QVERIFY(nodeRows({}, *en).isEmpty());
        // Nothing moved at all: rows without bars.
        const QList<NodeRow> idle = nodeRows({{QStringLiteral("a"), QStringLiteral("a"), {}, 0, 0}}, *en);
        QCOMPARE(idle.first().fraction, 0.0);
    }

    // The backend's region codes read in the interface language; an unknown
    // one stays as sent.
    void regionsByTheirMessages()
    {
        const std::unique_ptr<AppLocalizations> ru = makeAppLocalizationsRu();
        const QList<NodeRow> rows = nodeRows({{QStringLiteral("n1"), QStringLiteral("de-1"), QStringLiteral("europe"), 5, 5},
                                              {QStringLiteral("n2"), QStringLiteral("us-1"), QStringLiteral("americas"), 1, 1},
                                              {QStringLiteral("n3"), QStringLiteral("xx-1"), QStringLiteral("mars"), 0, 1}},
                                             *ru);
        QCOMPARE(rows.at(0).label, QStringLiteral("de-1 · ") + ru->regionEurope());
        QCOMPARE(rows.at(1).label, QStringLiteral("us-1 · ") + ru->regionAmericas());
        QCOMPARE(rows.at(2).label, QStringLiteral("xx-1 · mars"));
        // If the catalogue returned the raw code, the label check above would pass without any
        // translation.
        QVERIFY(ru->regionEurope() != QStringLiteral("europe"));
    }

    void chartBars()
    {
        // The `stats::` is needed: inside this slot the plain name finds the slot itself.
        QVERIFY(stats::chartBars({}, 100, 80).isEmpty());
        QVERIFY2(stats::chartBars({0, 0, 0}, 100, 80).isEmpty(), "all zero: no bars");
        // Four values in a width of 200 give slots of 50, each with a bar of 40 centred in it,
        // hence x = 5, 55, 105, 155. Heights scale to the largest value: 50 of 100 fills 40 of 80,
        // and y is what remains above the bar.
        const QList<QRectF> bars = stats::chartBars({50, 0, 100, 25}, 200, 80);
        QCOMPARE(bars.size(), 4);
        QCOMPARE(bars[0], QRectF(5, 40, 40, 40));
        QCOMPARE(bars[1], QRectF(55, 80, 40, 1)); // a zero still shows a line at the bottom
        QCOMPARE(bars[2], QRectF(105, 0, 40, 80));
        QCOMPARE(bars[3], QRectF(155, 60, 40, 20));
    }
};

QTEST_GUILESS_MAIN(StatsFormatTest)
#include "StatsFormatTest.moc"
