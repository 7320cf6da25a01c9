/*
 * Checks the strings, looks and tones that the connect and routes helpers derive from uptime,
 * latency, tunnel state and server labels. Qt Test runs a slot once per row of the table its
 * `_data` partner builds, while stateTones and labels have no table and run once. Each check
 * passes plain values in and compares what comes back, so the slots share no state and need no
 * order. The latency table runs one reading through both scales and then through each screen's own
 * function, which ties the screens to the shared rule.
 */
#include "ui/LatencyTone.h"
#include "ui/screens/connect/ConnectFormat.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "tunnel/TunnelProvider.h"

#include <QTest>

using namespace tarvex;

// Table columns and QFETCH carry their values through Qt's meta-type system, so the enum is
// declared to it, outside any namespace and by its full name.
Q_DECLARE_METATYPE(tarvex::connect::PingLook)

class FormattingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uptime_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("1h 2m 3s") << qint64(3723'000) << "01:02:03";
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        // Hours are not wrapped into days or cut to two digits: 360'000'000 ms is 100 full hours.
        QTest::newRow("100 hours") << qint64(360'000'000) << "100:00:00";
        // Seconds are cut, not rounded: 59'999 ms still reads 59, and the minute turns only at
        // 60'000.
        QTest::newRow("partial second") << qint64(59'999) << "00:00:59";
    }
    void uptime()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        // The arguments are the start and the present time in ms; a start other than zero proves
        // that the difference is formatted, not the second argument.
        QCOMPARE(connect::formatUptime(1'000'000, 1'000'000 + elapsedMs), text);
        // Without a start time there is no uptime to count, so the placeholder appears whatever
        // the present time is.
        QCOMPARE(connect::formatUptime(std::nullopt, 5), QStringLiteral("--:--:--"));
    }

    void ping_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<connect::PingLook>("look");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        QTest::newRow("199") << 199 << connect::PingLook::Good << "199 ms" << int(Tone::Good);
        // The band edge belongs to the slower side: 199 ms is still Good and 200 ms is already
        // Slow.
        QTest::newRow("200") << 200 << connect::PingLook::Slow << "200 ms" << int(Tone::Warn);
        QTest::newRow("failed") << -1 << connect::PingLook::Failed << "---" << int(Tone::Bad);
        // Zero counts as a failed measurement here, just like -1, so "0 ms" is never the expected
        // text.
        QTest::newRow("zero") << 0 << connect::PingLook::Failed << "---" << int(Tone::Bad);
    }
    void ping()
    {
        QFETCH(int, ms);
        QFETCH(connect::PingLook, look);
        QFETCH(QString, text);
        QFETCH(int, tone);
        QCOMPARE(connect::pingLook(ms), look);
        QCOMPARE(connect::pingText(ms, QStringLiteral("ms"), false), text);
        QCOMPARE(int(connect::pingTone(ms)), tone);
        // No value at all means not measured yet, which must stay apart from the failed readings
        // -1 and 0: it is Pending, "…" and Muted rather than Bad.
        QCOMPARE(connect::pingLook(std::nullopt), connect::PingLook::Pending);
        QCOMPARE(connect::pingText(std::nullopt, QStringLiteral("ms"), false), QStringLiteral("…"));
        QCOMPARE(connect::pingTone(std::nullopt), Tone::Muted);
    }

    // One rule over both scales: the same latency side by side, so a change
    // to one screen's bands shows up next to the other's.
    void latencyScales_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("list");
        QTest::newRow("failed") << -1 << int(Tone::Bad) << int(Tone::Muted);
        // The scales part at zero: the card takes it for a failure, the list for a very fast
        // answer. A failed reading differs too, Bad on the card but Muted in the list.
        QTest::newRow("zero") << 0 << int(Tone::Bad) << int(Tone::Good);
        QTest::newRow("1") << 1 << int(Tone::Good) << int(Tone::Good);
        QTest::newRow("79") << 79 << int(Tone::Good) << int(Tone::Good);
        // The list is stricter than the card: its Warn starts at 80 ms and its Bad at 160 ms,
        // while the card stays Good up to 199 ms.
        QTest::newRow("80") << 80 << int(Tone::Good) << int(Tone::Warn);
        QTest::newRow("159") << 159 << int(Tone::Good) << int(Tone::Warn);
        QTest::newRow("160") << 160 << int(Tone::Good) << int(Tone::Bad);
        QTest::newRow("199") << 199 << int(Tone::Good) << int(Tone::Bad);
        QTest::newRow("200") << 200 << int(Tone::Warn) << int(Tone::Bad);
        // On the card a slow answer never gets worse than Warn, even after a minute; Bad is kept
        // for failures.
        QTest::newRow("very long") << 60'000 << int(Tone::Warn) << int(Tone::Bad);
    }
    void latencyScales()
    {
        QFETCH(int, ms);
        QFETCH(int, card);
        QFETCH(int, list);
        QCOMPARE(int(latency::tone(ms, latency::kTrustCard)), card);
        QCOMPARE(int(latency::tone(ms, latency::kLocations)), list);
        // The screens' own readings are this rule, not a copy of it.
        QCOMPARE(int(connect::pingTone(ms)), card);
        QCOMPARE(int(routes::pingTone(ms)), list);
    }

    void stateTones()
    {
        QCOMPARE(connect::stateTone(TunnelState::Disconnected), Tone::Muted);
        QCOMPARE(connect::stateTone(TunnelState::Connecting), Tone::Warn);
        QCOMPARE(connect::stateTone(TunnelState::Connected), Tone::Good);
        QCOMPARE(connect::stateTone(TunnelState::Disconnecting), Tone::Warn);
        QCOMPARE(connect::stateTone(TunnelState::Error), Tone::Bad);
    }

    void labels()
    {
        // The country code leads and is put in capitals. With no city it stands alone, and with no
        // code the city is dropped too and the server name takes over, as the next two checks
        // show.
        QCOMPARE(connect::regionDetail("de", "Frankfurt", "sni.example", false), QStringLiteral("DE · Frankfurt"));
        QCOMPARE(connect::regionDetail("de", "", "sni.example", false), QStringLiteral("DE"));
        QCOMPARE(connect::regionDetail("", "Frankfurt", "sni.example", false), QStringLiteral("sni.example"));
        // The Exit row shows the server's label in the list: its host.
        auto labelOf = [](const char* key) {
            TunnelConfig c;
            c.server = QString::fromLatin1(key);
            return TunnelProvider::configLabel(c);
        };
        QCOMPARE(connect::exitValue("de", labelOf("10.0.0.1:443"), false), QStringLiteral("de · 10.0.0.1"));
        QCOMPARE(connect::exitValue("", labelOf("host.example:443"), false), QStringLiteral("host.example"));
    }
};

QTEST_GUILESS_MAIN(FormattingTest)
#include "FormattingTest.moc"
