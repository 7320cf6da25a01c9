// The speed-test screen's rules as tables.

#include "l10n/L10n.h"
#include "ui/screens/speedtest/SpeedTestFormat.h"

#include <QTest>

using namespace tarvex;
using namespace tarvex::speedtestui;
using Phase = SpeedTestPhase;
using Chips = std::array<ChipState, 3>;

// Checks the pure functions behind the speed-test screen: chip states, progress, the choice
// between live rate and last result, texts and leaderboard order. Most tests are tables in which a
// _data function supplies rows and the function of the same name runs once per row. No tunnel,
// engine or view-model takes part; the only shared object is the English message set, created once
// before the first test.
Q_DECLARE_METATYPE(tarvex::SpeedTestPhase)
Q_DECLARE_METATYPE(Chips)

namespace {

// Builds a result that differs only in what a test cares about. By default the label is empty and
// the address is the same for all, so only the download rate tells two results apart.
SpeedTestResult result(double down, const QString& label = {}, const QString& address = QStringLiteral("a:1"))
{
    SpeedTestResult r;
    r.serverLabel = label;
    r.serverAddress = address;
    r.sample.downloadMbps = down;
    return r;
}

} // namespace

class SpeedTestFormatTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;

private Q_SLOTS:
    void initTestCase() { l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")}); }

    // While running, the phases before the current one are done and the later ones idle; error
    // lights none. When not running, only the done phase keeps its chips, so a leftover download
    // phase shows three idle ones.
    void chips_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<Chips>("chips");
        const auto I = ChipState::Idle, A = ChipState::Active, D = ChipState::Done;
        QTest::newRow("not running, any phase") << false << Phase::download << Chips{I, I, I};
        QTest::newRow("stopped") << false << Phase::idle << Chips{I, I, I};
        // The test ran to its end: "Done" stands over three done phases.
        QTest::newRow("test over") << false << Phase::done << Chips{D, D, D};
        QTest::newRow("idle") << true << Phase::idle << Chips{I, I, I};
        QTest::newRow("latency") << true << Phase::latency << Chips{A, I, I};
        QTest::newRow("download") << true << Phase::download << Chips{D, A, I};
        QTest::newRow("upload") << true << Phase::upload << Chips{D, D, A};
        QTest::newRow("done") << true << Phase::done << Chips{D, D, D};
        QTest::newRow("error") << true << Phase::error << Chips{I, I, I};
    }
    void chips()
    {
        QFETCH(bool, running);
        QFETCH(Phase, phase);
        QFETCH(Chips, chips);
        QCOMPARE(chipStates(running, phase), chips);
    }

    // The expected values put latency at 0 to 0.2, download at 0.2 to 0.6 and upload at 0.6 to 1
    // of one server's share. Half the download is 0.2 + 0.5 * 0.4 = 0.4. Over several servers the
    // result is (index - 1 + share) / count, so the second of three at the start of its download
    // stands at (1 + 0.2) / 3 = 0.4.
    void overallProgress_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("expected");
        QTest::newRow("latency reports no fraction") << Phase::latency << 0.0 << 1 << 1 << 0.0;
        QTest::newRow("half the download") << Phase::download << 0.5 << 1 << 1 << 0.4;
        QTest::newRow("upload done") << Phase::upload << 1.0 << 1 << 1 << 1.0;
        QTest::newRow("done") << Phase::done << 0.0 << 1 << 1 << 1.0;
        // The fraction is dropped on an error, so the bar falls to 0 instead of stopping at 0.7.
        QTest::newRow("error") << Phase::error << 0.7 << 1 << 1 << 0.0;
        QTest::newRow("second of three, download starts") << Phase::download << 0.0 << 2 << 3 << (1 + 0.2) / 3;
        QTest::newRow("third of three, done") << Phase::done << 0.0 << 3 << 3 << 1.0;
        // An index of 0 would otherwise give a negative start. Taken as 1, half the upload is 0.6
        // + 0.5 * 0.4 = 0.8 of the first half, which makes 0.4.
        QTest::newRow("index 0 of two counts as the first") << Phase::upload << 0.5 << 0 << 2 << 0.8 / 2;
    }
    void overallProgress()
    {
        QFETCH(Phase, phase);
        QFETCH(double, fraction);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(double, expected);
        // qFuzzyCompare works relative to the size of its operands and is of no use against 0, so
        // both sides are shifted by 1.
        QVERIFY(qFuzzyCompare(globalProgress(phase, fraction, index, count) + 1, expected + 1));
    }

    // The bar as it stands: full under "Done", empty under "Ready".
    void barAsShown_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("expected");
        QTest::newRow("never run") << false << Phase::idle << 0.0 << 0.0;
        QTest::newRow("test over") << false << Phase::done << 0.0 << 1.0;
        // The fraction left over from the upload must not show once the phase is back to idle.
        QTest::newRow("stopped during the upload") << false << Phase::idle << 0.5 << 0.0;
        QTest::newRow("running, half the download") << true << Phase::download << 0.5 << 0.4;
    }
    void barAsShown()
    {
        QFETCH(bool, running);
        QFETCH(Phase, phase);
        QFETCH(double, fraction);
        QFETCH(double, expected);
        QVERIFY(qFuzzyCompare(barProgress(running, phase, fraction, 1, 1) + 1, expected + 1));
    }

    // The live rate shows once the phase has sampled one; before that the
    // number is the last result's, or "—", never "0.0".
    void liveRate_data()
    {
        // A rate counts as measured only in download or upload, and only once the fraction is
        // above 0; the other phases have none to show.
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("measured");
        QTest::newRow("latency") << Phase::latency << 0.0 << false;
        QTest::newRow("download starts") << Phase::download << 0.0 << false;
        QTest::newRow("download sampled") << Phase::download << 0.03 << true;
        QTest::newRow("upload starts") << Phase::upload << 0.0 << false;
        QTest::newRow("upload sampled") << Phase::upload << 0.5 << true;
        QTest::newRow("done between servers") << Phase::done << 0.0 << false;
        QTest::newRow("error") << Phase::error << 0.0 << false;
    }
    void liveRate()
    {
        QFETCH(Phase, phase);
        QFETCH(double, fraction);
        QFETCH(bool, measured);
        QCOMPARE(rateMeasured(phase, fraction), measured);
    }

    void texts()
    {
        QCOMPARE(bigNumber(false, 0, std::nullopt, QStringLiteral("Mbps"), false), QStringLiteral("— Mbps"));
        // The first argument chooses the source: false takes the last result (94.26) and ignores
        // the live 3, while true in the next check takes the live 12.04.
        QCOMPARE(bigNumber(false, 3, 94.26, QStringLiteral("Mbps"), false), QStringLiteral("94.3 Mbps"));
        QCOMPARE(bigNumber(true, 12.04, 94.26, QStringLiteral("Mbps"), false), QStringLiteral("12.0 Mbps"));
        QCOMPARE(phaseLabelMessage(Phase::idle), QStringLiteral("speedTestIdle"));
        QCOMPARE(phaseLabelMessage(Phase::error), QStringLiteral("speedTestErrorLabel"));
        // An empty label falls back to the server address.
        QCOMPARE(resultLabel(result(1, QString(), QStringLiteral("de1:443"))), QStringLiteral("de1:443"));
        QCOMPARE(resultLabel(result(1, QStringLiteral("de1"))), QStringLiteral("de1"));
        // Seconds are cut off, not rounded: 09:05:59 stays 09:05.
        QCOMPARE(historyTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 59), Qt::LocalTime)), QStringLiteral("2026-03-07 09:05"));

        SpeedTestSample s;
        s.downloadMbps = 94.26;
        s.uploadMbps = 10;
        // Latency is rounded to whole milliseconds, 23.6 to 24, while jitter and the rates keep
        // one decimal, 1.26 becoming 1.3.
        s.latencyMs = 23.6;
        s.jitterMs = 1.26;
        QCOMPARE(summaryLine(s, l10n->messages()),
                 QStringLiteral("Download: 94.3 Mbps\nUpload: 10.0 Mbps   Latency: 24ms   Jitter: 1.3ms"));
        // A failed sample is summed up by its error text alone, without any figures.
        QCOMPARE(summaryLine(SpeedTestSample::failed(QStringLiteral("Exception: SOCKS5 no-auth not accepted")), l10n->messages()),
                 QStringLiteral("Exception: SOCKS5 no-auth not accepted"));
    }

    // The order is a list of indices into the results, fastest first, and equal rates keep their
    // arrival order. For 10, 50, 10, 0, 50 the two 50s come first as 1 and 4, then the 10s as 0
    // and 2, then 3. An unstable sort could swap the equal ones.
    void leaderboardKeepsArrivalAmongEquals()
    {
        const QList<SpeedTestResult> results{result(10), result(50), result(10), result(0), result(50)};
        QCOMPARE(leaderboardOrder(results), (QList<int>{1, 4, 0, 2, 3}));
        QCOMPARE(leaderboardOrder({}), QList<int>{});
    }
};

// These rules need no window system, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(SpeedTestFormatTest)
#include "SpeedTestFormatTest.moc"
