/*
 * Checks how a tunnel configuration passes between its struct, its JSON map and its text, and how
 * it is built from an older profile held in a preference store. sample() supplies a filled
 * configuration with the optional parts set, while TunnelConfig{} and an empty object supply the
 * defaults. Results are read back through toMap, toJson or the fields, and nested values are
 * compared as written text so that key order counts too. The test slots share no state and can run
 * in any order.
 */
#include "engine/TunnelConfig.h"
#include "platform/PreferenceStore.h"

#include <QTest>

using namespace tarvex;

namespace {

// The list follows the iteration order of the object, so comparing it checks the order of the keys
// as well as their presence.
QStringList keysOf(const Json& obj)
{
    QStringList keys;
    for (const auto& [k, v] : obj.items())
        keys << QString::fromStdString(k);
    return keys;
}

// The sixteen leading keys that a default and a filled configuration both write, in this order.
// The keys after them depend on the content, so the test appends those itself.
const QStringList kAlwaysKeys = {
    "server", "transport", "sni", "fingerprint", "user_id", "psk", "listen", "rotation_threshold_kb",
    "traffic_profile", "dns_upstream", "disable_ipv6", "system_kill_switch", "dns_listen", "split_tunnel_mode",
    "split_tunnel_cidrs", "split_tunnel_domains"};

// The values are positional and must follow the order in which the struct takes them; two
// neighbouring strings swapped would still compile. The non-ASCII domain and the params with b
// before a are there for the round trip, which checks that neither is altered.
TunnelConfig sample()
{
    return TunnelConfig{
        "de1.example.net:443", "obfs", "cdn.example.org", "firefox", "u-17", "k3y", "127.0.0.1:1999", 32, "video",
        "9.9.9.9:53", false, true, "127.0.0.1:5353", "include", {"10.0.0.0/8"}, {"bank.example", "ñandú.example"},
        {Json{{"name", "s1"}, {"weight", 3}, {"params", {{"b", 1}, {"a", 2}}}}}, true, "safari"};
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot of the same name.
class TunnelConfigTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysComeInTheirFixedOrder()
    {
        const Json plain = TunnelConfig{}.toMap();
        // With no strategies and an empty fingerprint override both keys are left out, not written
        // empty, which gives 16 + 2 = 18 keys.
        QCOMPARE(keysOf(plain), (kAlwaysKeys + QStringList{"kill_switch", "skew_check_url"}));

        const Json full = sample().toMap();
        // A filled configuration writes 20 keys: strategies go before kill_switch and the override
        // between it and skew_check_url.
        QCOMPARE(keysOf(full), (kAlwaysKeys
                                   + QStringList{"strategies", "kill_switch", "tls_fingerprint_override",
                                                 "skew_check_url"}));
        QCOMPARE(full["rotation_threshold_kb"].get<int>(), 32);
        // get<int>() would also convert a decimal 32.0, so the stored number type needs its own
        // check.
        QVERIFY(full["rotation_threshold_kb"].is_number_integer());
        QCOMPARE(QString::fromStdString(full["skew_check_url"].get<std::string>()), skewCheckUrl());
        // Without this the comparison above would also pass with both sides empty.
        QVERIFY(!skewCheckUrl().isEmpty());
    }

    void emptyObjectGivesTheDefaults()
    {
        const TunnelConfig c = TunnelConfig::fromMap(Json::object());
        QCOMPARE(c.server, QString());
        QCOMPARE(c.transport, "tls");
        QCOMPARE(c.sni, defaultSniHost());
        QVERIFY(!defaultSniHost().isEmpty());
        QCOMPARE(c.fingerprint, "chrome");
        QCOMPARE(c.userId, QString());
        QCOMPARE(c.psk, QString());
        QCOMPARE(c.listen, "127.0.0.1:10800");
        QCOMPARE(c.rotationThresholdKb, 12);
        QCOMPARE(c.trafficProfile, "browsing");
        QCOMPARE(c.dnsUpstream, "1.1.1.1:53");
        QCOMPARE(c.disableIPv6, true);
        QCOMPARE(c.systemKillSwitch, false);
        QCOMPARE(c.dnsListen, "127.0.0.1:53");
        QCOMPARE(c.splitTunnelMode, "exclude");
        QVERIFY(c.splitTunnelCidrs.isEmpty());
        QVERIFY(c.splitTunnelDomains.isEmpty());
        QVERIFY(c.strategies.empty());
        QCOMPARE(c.killSwitch, false);
        QCOMPARE(c.tlsFingerprintOverride, QString());

        // Nulls read as absent.
        const TunnelConfig n = TunnelConfig::fromJson(
            R"({"transport":null,"rotation_threshold_kb":null,"kill_switch":null,"split_tunnel_cidrs":null,"strategies":null})");
        QCOMPARE(n.transport, "tls");
        QCOMPARE(n.rotationThresholdKb, 12);
        QCOMPARE(n.killSwitch, false);
        QVERIFY(n.splitTunnelCidrs.isEmpty());
        QVERIFY(n.strategies.empty());
    }

    void jsonRoundTripKeepsEverything()
    {
        const QString text = sample().toJson();
        const TunnelConfig back = TunnelConfig::fromJson(text);
        // Comparing the two texts covers every key that is written, so a field lost or changed
        // while reading shows up without naming it.
        QCOMPARE(back.toJson(), text);
        QCOMPARE(back.splitTunnelDomains.last(), QString::fromUtf8("ñandú.example"));
        // Strategy objects pass through untouched, their own key order included.
        QCOMPARE(json::writeQ(back.strategies.at(0)), QString(R"({"name":"s1","weight":3,"params":{"b":1,"a":2}})"));
        QVERIFY(text.contains(QString::fromUtf8("ñandú")));
    }

    void storedSkewUrlIsReplacedByTheBuiltIn()
    {
        // Starts from a valid default map, so the altered URL and the unknown key are the only
        // differences. The stored URL gives way to the built-in one, and the unknown key is
        // dropped while reading instead of causing an error.
        Json stored = TunnelConfig{}.toMap();
        stored["skew_check_url"] = "https://old.example/api";
        stored["something_new"] = 1;
        const Json again = TunnelConfig::fromMap(stored).toMap();
        QCOMPARE(QString::fromStdString(again["skew_check_url"].get<std::string>()), skewCheckUrl());
        QVERIFY(!again.contains("something_new"));
    }

    // The key column holds the place the error must name: the top-level key, or for a list element
    // the key with its index counted from 0.
    void wrongTypesFailNamingTheKey_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("key");
        // A whole number written with a decimal point is refused too; 12 is accepted where 12.0 is
        // not.
        QTest::newRow("rotation as decimal") << R"({"rotation_threshold_kb":12.0})" << "rotation_threshold_kb";
        QTest::newRow("rotation as text") << R"({"rotation_threshold_kb":"12"})" << "rotation_threshold_kb";
        QTest::newRow("text as number") << R"({"server":443})" << "server";
        QTest::newRow("bool as text") << R"({"disable_ipv6":"true"})" << "disable_ipv6";
        QTest::newRow("bool as number") << R"({"kill_switch":1})" << "kill_switch";
        QTest::newRow("list as text") << R"({"split_tunnel_cidrs":"10.0.0.0/8"})" << "split_tunnel_cidrs";
        QTest::newRow("list element not text") << R"({"split_tunnel_domains":["a",1]})" << "split_tunnel_domains[1]";
        QTest::newRow("strategies as object") << R"({"strategies":{}})" << "strategies";
        // The empty object at index 0 is a valid strategy, so the error has to name index 1.
        QTest::newRow("strategy not an object") << R"({"strategies":[{},2]})" << "strategies[1]";
        // When the document itself is not an object there is no key to name, and the error carries
        // an empty one.
        QTest::newRow("not an object") << R"([])" << "";
    }
    void wrongTypesFailNamingTheKey()
    {
        QFETCH(QString, doc);
        QFETCH(QString, key);
        // Only JsonError is caught, so another exception type does not count as the expected
        // failure.
        try {
            TunnelConfig::fromJson(doc);
            QFAIL("read without error");
        } catch (const JsonError& e) {
            QCOMPARE(QString::fromStdString(e.key()), key);
        }
    }

    void copyWithReplacesOnlyWhatIsGiven()
    {
        const TunnelConfig base = sample();
        // Designated initialisers must keep the declaration order of the members. False and the
        // empty string count as given here: the sample has both kill switches on and the override
        // "safari", and the copy must take the new values instead of keeping those.
        const TunnelConfig scalars = base.copyWith({.disableIPv6 = true,
                                                    .dnsUpstream = "8.8.8.8:53",
                                                    .killSwitch = false,
                                                    .systemKillSwitch = false,
                                                    .tlsFingerprintOverride = ""});
        QCOMPARE(scalars.disableIPv6, true);
        QCOMPARE(scalars.dnsUpstream, "8.8.8.8:53");
        QCOMPARE(scalars.killSwitch, false);
        QCOMPARE(scalars.systemKillSwitch, false);
        QCOMPARE(scalars.tlsFingerprintOverride, QString());
        // The split-tunnel settings and the eleven fixed fields stay.
        QCOMPARE(scalars.splitTunnelMode, "include");
        QCOMPARE(scalars.splitTunnelCidrs, QStringList{"10.0.0.0/8"});
        QCOMPARE(scalars.splitTunnelDomains, base.splitTunnelDomains);
        QCOMPARE(json::writeQ(scalars.toMap()["strategies"]), json::writeQ(base.toMap()["strategies"]));
        // These ten keys and the strategies compared above make up the eleven fields that copyWith
        // must carry over.
        Json a = scalars.toMap(), b = base.toMap();
        for (const char* key : {"server", "transport", "sni", "fingerprint", "user_id", "psk", "listen",
                                "rotation_threshold_kb", "traffic_profile", "dns_listen"})
            QCOMPARE(json::writeQ(a[key]), json::writeQ(b[key]));

        // An empty list is a given value as well: it clears the CIDRs, whereas leaving the member
        // out keeps them, as the first copy showed.
        const TunnelConfig split = base.copyWith(
            {.splitTunnelMode = "exclude", .splitTunnelCidrs = QStringList{}, .splitTunnelDomains = QStringList{"x.example"}});
        QCOMPARE(split.splitTunnelMode, "exclude");
        QVERIFY(split.splitTunnelCidrs.isEmpty());
        QCOMPARE(split.splitTunnelDomains, QStringList{"x.example"});
        QCOMPARE(split.dnsUpstream, base.dnsUpstream);
        QCOMPARE(split.killSwitch, base.killSwitch);
        // The original is untouched.
        QCOMPARE(base.splitTunnelMode, "include");
    }

    void legacyProfileMigration()
    {
        // A profile counts as present only with a non-empty server; a missing and a blank one both
        // give an empty optional.
        PreferenceStore empty;
        QVERIFY(!TunnelConfig::fromLegacyProfile(empty));
        PreferenceStore blank;
        blank.setString("server", "");
        QVERIFY(!TunnelConfig::fromLegacyProfile(blank));

        PreferenceStore only;
        only.setString("server", "old.example:443");
        const TunnelConfig c = *TunnelConfig::fromLegacyProfile(only);
        QCOMPARE(c.server, "old.example:443");
        QCOMPARE(c.transport, "tls");
        QCOMPARE(c.sni, defaultSniHost());
        QCOMPARE(c.fingerprint, "chrome");
        // The older profile has its own fallbacks: port 1080 and 64 KB here, against 10800 and 12
        // for an empty JSON object. Sharing one set of defaults would change migrated profiles.
        QCOMPARE(c.listen, "127.0.0.1:1080");
        QCOMPARE(c.rotationThresholdKb, 64);
        QCOMPARE(c.trafficProfile, "browsing");
        QCOMPARE(c.dnsUpstream, "1.1.1.1:53");
        QCOMPARE(c.disableIPv6, true);

        PreferenceStore full;
        full.setString("server", "old.example:8443");
        full.setString("sni", "front.example");
        full.setString("fingerprint", "edge");
        full.setString("user_id", "u1");
        full.setString("psk", "secret");
        full.setString("listen", "127.0.0.1:2000");
        full.setInt("rotation_threshold_kb", 20);
        full.setString("traffic_profile", "gaming");
        full.setString("transport", "obfs"); // never read: the older profile was always tls
        const TunnelConfig f = *TunnelConfig::fromLegacyProfile(full);
        QCOMPARE(f.sni, "front.example");
        QCOMPARE(f.fingerprint, "edge");
        QCOMPARE(f.userId, "u1");
        QCOMPARE(f.psk, "secret");
        QCOMPARE(f.listen, "127.0.0.1:2000");
        QCOMPARE(f.rotationThresholdKb, 20);
        QCOMPARE(f.trafficProfile, "gaming");
        QCOMPARE(f.transport, "tls");
        // The older preferences stay where they were.
        QCOMPARE(full.getString("psk").value_or(""), "secret");
        QVERIFY(full.contains("server"));
    }
};

// Runs the slots without a GUI application. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TunnelConfigTest)
#include "TunnelConfigTest.moc"
