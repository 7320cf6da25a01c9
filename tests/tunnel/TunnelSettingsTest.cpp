// The settings table, row by row: what a user's preferences file holds reads
// back the same under the keys older clients wrote, a change is stored under
// that key with its type, and a change the engine refuses keeps the old
// value (the stand-in engine answers).

#include "fixtures/TunnelFixture.h"

#include "tunnel/TunnelSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tarvex;
using namespace tarvex::test;

using Setting = TunnelSettings::Setting;
using Tunnel = TunnelSettings::Tunnel;

namespace {

// What each row must keep, written out here rather than read from the table:
// the keys and types are those of files already on users' machines.
struct Expected {
    const char* key;
    QVariant absent;
    QVariant changed;
    // The export a change must go through; none for a setting the next
    // connect takes.
    const char* engineExport;
};

const std::map<Setting, Expected>& expectations()
{
    static const std::map<Setting, Expected> table{
        {Setting::KillSwitch, {"kill_switch", false, true, "TarvexSetKillSwitch"}},
        {Setting::DnsUpstream, {"dns_upstream", "1.1.1.1:53", "9.9.9.9:53", "TarvexSetDNSUpstream"}},
        {Setting::DisableIPv6, {"disable_ipv6", true, false, nullptr}},
        {Setting::SystemKillSwitch, {"system_kill_switch", false, true, nullptr}},
        {Setting::AutoConnect, {"auto_connect", false, true, nullptr}},
        {Setting::TlsFingerprintOverride, {"tls_fingerprint_override", "", "safari", nullptr}},
        {Setting::Autostart, {"autostart", false, true, "TarvexInstallAutostart"}},
        {Setting::DesktopVpn, {"desktop_vpn", true, false, nullptr}},
    };
    return table;
}

TunnelSettings::Value valueOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return v.toString();
}

Json jsonOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return v.toString().toStdString();
}

QString shown(const TunnelSettings::Value& v)
{
    if (const bool* on = std::get_if<bool>(&v))
        return *on ? QStringLiteral("true") : QStringLiteral("false");
    return QLatin1Char('"') + std::get<QString>(v) + QLatin1Char('"');
}

void readAll(TunnelSettings& settings)
{
    settings.readStored(false);
    settings.readStored(true);
}

} // namespace

class TunnelSettingsTest : public QObject {
    Q_OBJECT

    void addRows()
    {
        QTest::addColumn<int>("setting");
        for (const TunnelSettings::Row& row : TunnelSettings::rows())
            QTest::newRow(row.key) << int(row.setting);
    }
    static const Expected& expected(int setting) { return expectations().at(Setting(setting)); }

private Q_SLOTS:
    void init() { EngineStandin::reset(); }
    void cleanup() { EngineStandin::reset(); }

    // A row added to the table without its expectation here fails, rather
    // than go untested.
    void everyRowHasItsExpectation()
    {
        QCOMPARE(expectations().size(), TunnelSettings::rows().size());
        for (const TunnelSettings::Row& row : TunnelSettings::rows())
            QVERIFY2(expectations().count(row.setting), row.key);
    }

    // Nothing stored gives the default; a file as an older client wrote it
    // reads back; a change is written under the same key with the same JSON
    // type, and a new run reads it back.
    void storedUnderItsKeyAndReadBack_data() { addRows(); }
    void storedUnderItsKeyAndReadBack()
    {
        QFETCH(int, setting);
        const Expected& e = expected(setting);
        const Setting s = Setting(setting);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(PreferenceStore::kFileName));
        {
            PreferenceStore prefs(path);
            TunnelSettings settings(prefs);
            readAll(settings);
            QCOMPARE(shown(settings.value(s)), shown(valueOf(e.absent)));
            QVERIFY(!settings.isStored(s));
            const std::optional<QString> refusal = QCoro::waitFor(settings.change(s, valueOf(e.changed), Tunnel::Down));
            QVERIFY2(!refusal, qPrintable(refusal.value_or("")));
            QCOMPARE(shown(settings.value(s)), shown(valueOf(e.changed)));
            QVERIFY(prefs.flush());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json written = json::parse(QString::fromUtf8(file.readAll()));
        JCOMPARE(written[e.key], jsonOf(e.changed));
        file.close();

        // An older client's file with only this key.
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
        older.write(QByteArray::fromStdString(Json({{e.key, jsonOf(e.changed)}}).dump()));
        older.close();
        PreferenceStore prefs(path);
        TunnelSettings settings(prefs);
        readAll(settings);
        QCOMPARE(shown(settings.value(s)), shown(valueOf(e.changed)));
        QVERIFY(settings.isStored(s));
    }

    // While a tunnel runs: a setting that reaches the engine keeps its old
    // value, shown and stored, when the engine refuses, and the refusal
    // reaches the maker and the listeners; the others are taken as they are
    // and the engine is not asked.
    void engineRefusalKeepsTheOldValue_data() { addRows(); }
    void engineRefusalKeepsTheOldValue()
    {
        QFETCH(int, setting);
        const Expected& e = expected(setting);
        const Setting s = Setting(setting);
        PreferenceStore prefs;
        TunnelSettings settings(prefs);
        readAll(settings);
        const TunnelSettings::Value old = settings.value(s);
        if (e.engineExport)
            EngineStandin::script(e.engineExport, {{"reply", "refused by the engine"}});
        QSignalSpy refused(&settings, &TunnelSettings::refused);
        QSignalSpy changed(&settings, &TunnelSettings::changed);
        const std::size_t callsBefore = EngineStandin::calls().size();

        const std::optional<QString> answer = QCoro::waitFor(settings.change(s, valueOf(e.changed), Tunnel::Up));
        if (!e.engineExport) {
            QVERIFY(!answer);
            QCOMPARE(shown(settings.value(s)), shown(valueOf(e.changed)));
            QCOMPARE(EngineStandin::calls().size(), callsBefore);
            QCOMPARE(changed.count(), 1);
            return;
        }
        QCOMPARE(answer.value_or(""), QStringLiteral("refused by the engine"));
        QCOMPARE(count(e.engineExport), 1);
        QCOMPARE(shown(settings.value(s)), shown(old));
        if (prefs.contains(QString::fromLatin1(e.key))) {
            TunnelSettings reread(prefs);
            readAll(reread);
            QCOMPARE(shown(reread.value(s)), shown(old));
        }
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toString(), *answer);
        // Shown at once, then put back.
        QCOMPARE(changed.count(), 2);
    }

    // Two quick changes through a running tunnel, the first answered after
    // the second: what is stored is what is shown, the second.
    void aLateAgreementDoesNotStoreAnOlderChange()
    {
        PreferenceStore prefs;
        TunnelSettings settings(prefs);
        readAll(settings);
        EngineStandin::script("TarvexSetKillSwitch", {{"delay_ms", 300}});
        QCoro::Task<std::optional<QString>> first = settings.change(Setting::KillSwitch, true, Tunnel::Up);
        QTRY_COMPARE(count("TarvexSetKillSwitch"), 1);
        EngineStandin::unscript("TarvexSetKillSwitch");
        QVERIFY(!QCoro::waitFor(settings.change(Setting::KillSwitch, false, Tunnel::Up)));
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QCOMPARE(count("TarvexSetKillSwitch"), 2);
        QCOMPARE(shown(settings.value(Setting::KillSwitch)), QStringLiteral("false"));
        QCOMPARE(prefs.getBool("kill_switch"), std::optional<bool>(false));
    }

    // A change held past its limit gives the lane up and its maker hears the
    // time-out; the next change goes at once. The held change then lands
    // late and puts the engine on the older value: the value shown is sent
    // again, and the engine ends with it.
    void aChangeAnsweredLateIsReconciled()
    {
        PreferenceStore prefs;
        TunnelSettings settings(prefs, std::chrono::milliseconds(200));
        readAll(settings);
        settings.tunnelUp(settings.values());
        EngineStandin::script("TarvexSetKillSwitch", {{"hold", 1}});
        const std::optional<QString> first = QCoro::waitFor(settings.change(Setting::KillSwitch, true, Tunnel::Up));
        QCOMPARE(first.value_or(""), QStringLiteral("TIMEOUT: setKillSwitch did not return in 0.2s"));
        QCOMPARE(shown(settings.value(Setting::KillSwitch)), QStringLiteral("true"));
        QVERIFY(!QCoro::waitFor(settings.change(Setting::KillSwitch, false, Tunnel::Up)));
        QCOMPARE(EngineStandin::state()["kill_switch"].get<bool>(), false);

        EngineStandin::release("TarvexSetKillSwitch");
        QTRY_COMPARE(count("TarvexSetKillSwitch"), 2);
        QTRY_VERIFY(!calls("TarvexSetKillSwitch")[1]["done"].is_null());
        const Json made = calls("TarvexSetKillSwitch");
        QVERIFY(seqOf(made[1]) > doneOf(made[0]));
        QCOMPARE(made[1]["args"][0].get<int>(), 0);
        QCOMPARE(EngineStandin::state()["kill_switch"].get<bool>(), false);
        QCOMPARE(shown(settings.value(Setting::KillSwitch)), QStringLiteral("false"));
        QCOMPARE(prefs.getBool("kill_switch"), std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(TunnelSettingsTest)
#include "TunnelSettingsTest.moc"
