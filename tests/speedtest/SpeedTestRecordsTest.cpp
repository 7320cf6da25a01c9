/*
 * Checks how speed-test results are turned into JSON and back, and how the history keeps them in
 * the preference store. Results are built with fixed values, written, and compared with exact text
 * or read back for equality. Reading is lenient about absent values and unusable timestamps but
 * throws on a wrong JSON type, and the history turns such a failure into an empty list. The
 * history tests go through SpeedTestHistory and also look at the raw preference text, so both
 * views of the stored data must agree.
 */
#include "fakes/FakeClock.h"
#include "platform/PreferenceStore.h"
#include "speedtest/SpeedTestHistory.h"
#include "speedtest/SpeedTestResult.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;

namespace {

// Lets the tests plant raw text under the history's preference and inspect what was stored,
// without going through SpeedTestHistory.
const QString kKey = QString::fromLatin1(SpeedTestHistory::kPreferenceKey);

// Local time matches the written timestamps, which carry no zone, so the expected texts hold in
// whatever time zone the tests run.
QDateTime localTime(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// Builds the same result for the same n, so a test can call it again for the expected value. For
// example, n = 11 gives 00:00:11, "host11:443", 11 Mbit/s and 21 ms of latency, all different from
// its neighbours.
SpeedTestResult resultNo(int n)
{
    SpeedTestResult r;
    r.timestamp = localTime(2024, 1, 1, 0, 0, 0).addSecs(n);
    r.serverLabel = QStringLiteral("host%1").arg(n);
    r.serverAddress = r.serverLabel + QStringLiteral(":443");
    r.sample.downloadMbps = n;
    r.sample.latencyMs = 10 + n;
    return r;
}

} // namespace

class SpeedTestRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesKeysInOrder()
    {
        SpeedTestResult r;
        r.timestamp = localTime(2024, 3, 5, 7, 8, 9, 12);
        r.serverLabel = QStringLiteral("de1.example");
        r.serverAddress = QStringLiteral("de1.example:443");
        // The values go in by position: download, download peak, upload, upload peak, latency,
        // jitter, error.
        r.sample = {94.5, 120.25, 40, 51.5, 23.5, 1.5, std::nullopt};
        // The comparison of the full text fixes the key order. It also shows that 40 is written as
        // 40.0 and that a sample without an error has no "error" key.
        QCOMPARE(json::writeQ(r.toJson()),
                 QStringLiteral(R"({"timestamp":"2024-03-05T07:08:09.012","server_label":"de1.example",)"
                                R"("server_address":"de1.example:443","sample":{"download_mbps":94.5,)"
                                R"("download_peak_mbps":120.25,"upload_mbps":40.0,"upload_peak_mbps":51.5,)"
                                R"("latency_ms":23.5,"jitter_ms":1.5}})"));

        // A failed sample carries its error last; microseconds are written only when present.
        r.sample = SpeedTestSample::failed(QStringLiteral("Exception: SOCKS5 no-auth not accepted"));
        // QDateTime holds milliseconds only, so the remaining microseconds have a field of their
        // own: 12 ms and 456 give the fraction .012456.
        r.timestampMicros = 456;
        const Json j = r.toJson();
        QCOMPARE(json::getString(j, "timestamp"), std::string("2024-03-05T07:08:09.012456"));
        QCOMPARE(json::writeQ(j["sample"]),
                 QStringLiteral(R"({"download_mbps":0.0,"download_peak_mbps":0.0,"upload_mbps":0.0,)"
                                R"("upload_peak_mbps":0.0,"latency_ms":0.0,"jitter_ms":0.0,)"
                                R"("error":"Exception: SOCKS5 no-auth not accepted"})"));
        QCOMPARE(SpeedTestResult::fromJson(j), r);
    }

    void readsLeniently_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("timestamp");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("download");
        QTest::addColumn<double>("latency");
        QTest::addColumn<QString>("error");

        // Must be the same instant as the fake clock's in readsLeniently(), since rows without a
        // usable timestamp expect the time of reading.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::LocalTime);
        QTest::newRow("integers are numbers")
            << R"({"timestamp":"2024-03-05T07:08:09.012","server_label":"a","server_address":"a:1",)"
               R"("sample":{"download_mbps":12,"latency_ms":7}})"
            << localTime(2024, 3, 5, 7, 8, 9, 12) << 0 << "a" << 12.0 << 7.0 << "";
        QTest::newRow("nulls read as absent")
            << R"({"timestamp":null,"server_label":null,"server_address":null,)"
               R"("sample":{"download_mbps":null,"error":null}})"
            << now << 0 << "" << 0.0 << 0.0 << "";
        QTest::newRow("no sample: zeros and no error")
            << R"({"timestamp":"2024-03-05T07:08:09","server_label":"b"})"
            << localTime(2024, 3, 5, 7, 8, 9) << 0 << "b" << 0.0 << 0.0 << "";
        // Text that is no date falls back to the clock, whereas a JSON number in the same place
        // throws, as wrongTypesFailTheRead_data() shows.
        QTest::newRow("unparsable timestamp: the time of reading")
            << R"({"timestamp":"yesterday","sample":{"error":"boom"}})" << now << 0 << "" << 0.0 << 0.0 << "boom";
        // The fraction .012345 is split into 12 ms in the timestamp and 345 in the microseconds.
        QTest::newRow("microseconds kept")
            << R"({"timestamp":"2024-03-05T07:08:09.012345"})" << localTime(2024, 3, 5, 7, 8, 9, 12) << 345 << ""
            << 0.0 << 0.0 << "";
        // The expected value is itself converted with toLocalTime(), so the row does not depend on
        // the machine's zone.
        QTest::newRow("zone converted to local time")
            << R"({"timestamp":"2024-03-05T07:08:09.500Z"})"
            << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500), Qt::UTC).toLocalTime() << 0 << "" << 0.0 << 0.0
            << "";
        QTest::newRow("impossible date: the time of reading")
            << R"({"timestamp":"2024-02-30T07:08:09"})" << now << 0 << "" << 0.0 << 0.0 << "";
    }

    void readsLeniently()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, timestamp);
        QFETCH(int, micros);
        QFETCH(QString, label);
        QFETCH(double, download);
        QFETCH(double, latency);
        QFETCH(QString, error);
        test::FakeClock clock(1'700'000'000'000);
        const SpeedTestResult r = SpeedTestResult::fromJson(json::parse(text), clock);
        QCOMPARE(r.timestamp, timestamp);
        QCOMPARE(r.timestampMicros, micros);
        QCOMPARE(r.serverLabel, label);
        QCOMPARE(r.sample.downloadMbps, download);
        QCOMPARE(r.sample.latencyMs, latency);
        QCOMPARE(r.sample.error.value_or(QString()), error);
        // An empty error column means that no error is expected. The line above cannot tell an
        // absent error from an empty one, so presence is checked separately.
        QCOMPARE(r.sample.error.has_value(), !error.isEmpty());
    }

    void wrongTypesFailTheRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("text for a number") << R"({"sample":{"download_mbps":"12"}})";
        QTest::newRow("number for the error") << R"({"sample":{"error":5}})";
        QTest::newRow("sample not an object") << R"({"sample":[]})";
        QTest::newRow("number for the label") << R"({"server_label":5})";
        QTest::newRow("number for the timestamp") << R"({"timestamp":1700000000})";
        // The raw string's content is a quoted JSON string, so the text parses and only the
        // result's type is wrong.
        QTest::newRow("result not an object") << R"("2024-03-05")";
    }

    void wrongTypesFailTheRead()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(JsonError, SpeedTestResult::fromJson(json::parse(text)));
    }

    void historyKeepsTheTenNewest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        {
            // The inner scope destroys this store before another one opens the same path, so the
            // list below can come only from the file.
            PreferenceStore prefs(path);
            SpeedTestHistory history(prefs);
            // Eleven results are one more than the history holds: number 1 drops out, leaving 11
            // down to 2.
            for (int n = 1; n <= 11; ++n)
                history.add(resultNo(n));
        }
        // Read back from the file: newest first, the oldest dropped.
        PreferenceStore prefs(path);
        const QList<SpeedTestResult> list = SpeedTestHistory(prefs).load();
        QCOMPARE(list.size(), 10);
        QCOMPARE(list.first(), resultNo(11));
        QCOMPARE(list.last(), resultNo(2));
        // Stored as one JSON text holding an array.
        const Json stored = json::parse(*prefs.getString(kKey));
        QVERIFY(stored.is_array());
        QCOMPARE(json::getString(stored[0], "server_label"), std::string("host11"));
    }

    void failedResultIsNotStored()
    {
        PreferenceStore prefs;
        SpeedTestHistory history(prefs);
        history.add(resultNo(1));
        SpeedTestResult failed = resultNo(2);
        failed.sample = SpeedTestSample::failed(QStringLiteral("Exception: SOCKS5 CONNECT failed (rep=5)"));
        // The history itself turns the failed result away, so callers may hand over every result
        // without checking.
        history.add(failed);
        QCOMPARE(history.load(), QList<SpeedTestResult>{resultNo(1)});
    }

    void unreadableHistoryReadsEmpty_data()
    {
        QTest::addColumn<QString>("stored");
        // The first entry is valid, yet one bad entry makes the whole list read as empty; nothing
        // is salvaged.
        QTest::newRow("one malformed entry")
            << R"([{"timestamp":"2024-03-05T07:08:09.000","sample":{"download_mbps":1}},{"sample":{"latency_ms":"fast"}}])";
        QTest::newRow("not JSON") << "[{";
        QTest::newRow("not an array") << R"({"timestamp":"2024-03-05T07:08:09.000"})";
        QTest::newRow("entry not an object") << R"([1])";
        QTest::newRow("empty text") << "";
    }

    void unreadableHistoryReadsEmpty()
    {
        QFETCH(QString, stored);
        PreferenceStore prefs;
        prefs.setString(kKey, stored);
        SpeedTestHistory history(prefs);
        QVERIFY(history.load().isEmpty());
        // The next result replaces the whole stored history.
        history.add(resultNo(3));
        QCOMPARE(history.load(), QList<SpeedTestResult>{resultNo(3)});
        // Looks at the raw text, because load() alone would not show whether the bad entries were
        // really overwritten.
        QCOMPARE(json::parse(*prefs.getString(kKey)).size(), size_t(1));
    }

    void clearRemovesThePreference()
    {
        PreferenceStore prefs;
        SpeedTestHistory history(prefs);
        QVERIFY(history.load().isEmpty());
        history.add(resultNo(1));
        QVERIFY(prefs.contains(kKey));
        history.clear();
        // The key itself must be gone; an empty array left behind would also load as empty but
        // fail here.
        QVERIFY(!prefs.contains(kKey));
        QVERIFY(history.load().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SpeedTestRecordsTest)
#include "SpeedTestRecordsTest.moc"
