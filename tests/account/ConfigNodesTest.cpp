// The pure parts of the account configuration: node conversion, change key,
// the apply decision, the reconnect delays, the event line reader and the
// location query.

#include "account/ConfigEvents.h"
#include "account/ConfigNodes.h"
#include "account/ConfigRequest.h"
#include "account/ConfigStreamControl.h"

#include <QTest>

using namespace tarvex;
using namespace std::chrono_literals;

namespace {

// Account-wide credentials, placed under the "tunnel" key of a configuration. Both values must be
// there for the conversion to give servers; withoutCredentialsNothing covers what happens when one
// is missing.
Json credentials()
{
    return Json{{"user_id", "u-42"}, {"psk", "k-secret"}};
}

// Reduces the converted list to its addresses and keeps their order, so one comparison checks
// which nodes were taken, how many, and in what sequence.
QStringList servers(const std::vector<TunnelConfig>& configs)
{
    QStringList out;
    for (const TunnelConfig& c : configs)
        out.push_back(c.server);
    return out;
}

// Fills in the address and leaves the other fields at their defaults. The apply decision is tested
// on addresses alone, so this is enough for both the converted and the current list.
TunnelConfig server(const QString& key)
{
    TunnelConfig c;
    c.server = key;
    return c;
}

} // namespace

class ConfigNodesTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoNodesGiveTheFixedFields()
    {
        // The two nodes differ on purpose. Node "a" has a host, a hostname and a strategy; node
        // "b" has just an address, so it shows what the conversion fills in by itself.
        const Json config{{"tunnel", credentials()},
                          {"nodes", Json::array({Json{{"id", "a"}, {"host", "10.0.0.1:443"}, {"hostname", "a.example"}},
                                                 Json{{"id", "b"}, {"address", "10.0.0.2:443"}}})},
                          {"strategies", Json::array({Json{{"node_id", "a"}, {"transport", "tls"}, {"priority", 1}}})}};
        const std::vector<TunnelConfig> out = toTunnelConfigs(config);
        QCOMPARE(out.size(), std::size_t(2));
        QCOMPARE(servers(out), QStringList({"10.0.0.1:443", "10.0.0.2:443"}));
        // A node's hostname becomes its SNI. Node "b" has no hostname and gets the default host
        // instead of an empty name.
        QCOMPARE(out[0].sni, QStringLiteral("a.example"));
        QCOMPARE(out[1].sni, defaultSniHost());
        // Every field of an account server, as the engine and the stored list see it.
        QCOMPARE(QString::fromStdString(json::write(out[0].toMap())),
                 QString::fromStdString(json::write(Json{
                     {"server", "10.0.0.1:443"},
                     {"transport", "tls"},
                     {"sni", "a.example"},
                     {"fingerprint", "chrome"},
                     {"user_id", "u-42"},
                     {"psk", "k-secret"},
                     {"listen", "127.0.0.1:10800"},
                     {"rotation_threshold_kb", 12},
                     {"traffic_profile", "browsing"},
                     {"dns_upstream", "1.1.1.1:53"},
                     {"disable_ipv6", true},
                     {"system_kill_switch", false},
                     {"dns_listen", "127.0.0.1:53"},
                     {"split_tunnel_mode", "exclude"},
                     {"split_tunnel_cidrs", Json::array()},
                     {"split_tunnel_domains", Json::array()},
                     {"strategies", Json::array({Json{{"node_id", "a"}, {"transport", "tls"}, {"priority", 1}}})},
                     {"kill_switch", false},
                     {"skew_check_url", skewCheckUrl().toStdString()},
                 })));
        // The single strategy names node "a", so "b" ends up with none. The credentials belong to
        // the whole configuration and are copied to "b" too.
        QVERIFY(out[1].strategies.empty());
        QCOMPARE(out[1].userId, QStringLiteral("u-42"));
        QCOMPARE(out[1].psk, QStringLiteral("k-secret"));
    }

    void serverChoice_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("server"); // empty: skipped
        // The address is looked up in the order host, address, listen_addr. With all three
        // present, "h:1" wins and the others are ignored.
        QTest::newRow("host") << R"({"host":"h:1","address":"a:1","listen_addr":"l:1"})" << "h:1";
        QTest::newRow("address without host") << R"({"address":"a:1","listen_addr":"l:1"})" << "a:1";
        // A JSON null counts as a missing field, so the search goes on to address. This differs
        // from an empty text, which is tested below.
        QTest::newRow("null host") << R"({"host":null,"address":"a:1"})" << "a:1";
        QTest::newRow("listen_addr last") << R"({"listen_addr":"l:1"})" << "l:1";
        // An empty host is still a present host: the search stops there, finds no usable address,
        // and the node is dropped although "a:1" was available.
        QTest::newRow("empty host does not fall back") << R"({"host":"","address":"a:1"})" << "";
        QTest::newRow("none") << R"({"id":"x"})" << "";
    }
    void serverChoice()
    {
        QFETCH(QString, node);
        QFETCH(QString, server);
        // One node per configuration, so the result has either one server or none, and a dropped
        // node cannot be hidden by another one.
        Json config{{"tunnel", credentials()}, {"nodes", Json::array({json::parseObject(node)})}};
        const std::vector<TunnelConfig> out = toTunnelConfigs(config);
        QCOMPARE(servers(out), server.isEmpty() ? QStringList() : QStringList{server});
    }

    void strategiesGoToTheirNodes()
    {
        // The third node has no id, and three of the entries name no node: n 3 has no node_id, one
        // entry is plain text, and n 5 has an empty node_id. These entries are passed over without
        // an error, and they must not land on the node without an id either.
        const Json config = json::parseObject(R"({
            "tunnel": {"user_id": "u", "psk": "p"},
            "nodes": [{"id": "a", "host": "a:1"}, {"id": "b", "host": "b:1"}, {"host": "c:1"}],
            "strategies": [{"node_id": "a", "n": 1}, {"node_id": "b", "n": 2}, {"n": 3},
                           {"node_id": "a", "n": 4}, "not an object", {"node_id": "", "n": 5}]
        })");
        const std::vector<TunnelConfig> out = toTunnelConfigs(config);
        QCOMPARE(out.size(), std::size_t(3));
        // Lists the "n" markers of a server's strategies, which tell the entries apart and show
        // their order.
        auto ns = [](const TunnelConfig& c) {
            QList<int> n;
            for (const Json& s : c.strategies)
                n.push_back(s["n"].get<int>());
            return n;
        };
        // Node "a" gets entries 1 and 4 although the entry for "b" stands between them; the order
        // within the configuration is kept.
        QCOMPARE(ns(out[0]), QList<int>({1, 4}));
        QCOMPARE(ns(out[1]), QList<int>({2}));
        QCOMPARE(ns(out[2]), QList<int>());
    }

    void withoutCredentialsNothing_data()
    {
        QTest::addColumn<QString>("config");
        // Each row lacks one required part. That is treated as "no servers", an empty result
        // without an exception, unlike the wrongly typed values in malformedConfigurationFails.
        QTest::newRow("no tunnel") << R"({"nodes":[{"host":"h:1"}]})";
        QTest::newRow("no psk") << R"({"tunnel":{"user_id":"u"},"nodes":[{"host":"h:1"}]})";
        QTest::newRow("no user id") << R"({"tunnel":{"psk":"p"},"nodes":[{"host":"h:1"}]})";
        QTest::newRow("no nodes") << R"({"tunnel":{"user_id":"u","psk":"p"}})";
    }
    void withoutCredentialsNothing()
    {
        QFETCH(QString, config);
        QVERIFY(toTunnelConfigs(json::parseObject(config)).empty());
    }

    void malformedConfigurationFails_data()
    {
        QTest::addColumn<QString>("config");
        // Values of the wrong type end the whole conversion with JsonError instead of being
        // skipped. Contrast this with strategiesGoToTheirNodes, where a strategy that is no object
        // is passed over.
        QTest::newRow("node not an object") << R"({"tunnel":{"user_id":"u","psk":"p"},"nodes":["h:1"]})";
        // The node list is empty here, so no strategy could be assigned anyway; the number in
        // node_id still has to raise the error.
        QTest::newRow("node_id not text")
            << R"({"tunnel":{"user_id":"u","psk":"p"},"nodes":[],"strategies":[{"node_id":7}]})";
        QTest::newRow("host not text") << R"({"tunnel":{"user_id":"u","psk":"p"},"nodes":[{"host":443}]})";
        QTest::newRow("nodes not a list") << R"({"tunnel":{"user_id":"u","psk":"p"},"nodes":{}})";
    }
    void malformedConfigurationFails()
    {
        QFETCH(QString, config);
        // parseObject runs inside the checked expression too, but each row is valid JSON with an
        // object at the top, so the error comes from the conversion.
        QVERIFY_THROWS_EXCEPTION(JsonError, toTunnelConfigs(json::parseObject(config)));
    }

    void changeKey_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("key");
        // The key is issued_at, expires_at and the sorted addresses, joined by "|", with commas
        // between the addresses. The listen_addr node adds an empty entry, because that field is
        // not used for the key; it sorts first and leaves the leading comma. Sorting is
        // case-sensitive, so "B:1" comes before "a:1".
        QTest::newRow("sorted addresses")
            << R"({"issued_at":"2026-01-01T00:00:00Z","expires_at":"2026-01-02T00:00:00Z",
                  "nodes":[{"host":"b:1"},{"address":"a:1"},{"listen_addr":"z:1"},{"host":"B:1"}]})"
            << "2026-01-01T00:00:00Z|2026-01-02T00:00:00Z|,B:1,a:1,b:1";
        // A missing time is written as the word null, so the key keeps its three parts.
        QTest::newRow("missing times") << R"({"nodes":[{"host":"h:1"}]})" << "null|null|h:1";
        // A time that is a number goes in as its digits, and an explicit null looks the same as a
        // missing time. Without nodes the last part is empty, which leaves the closing "|".
        QTest::newRow("number times") << R"({"issued_at":12,"expires_at":null})" << "12|null|";
    }
    void changeKey()
    {
        QFETCH(QString, config);
        QFETCH(QString, key);
        QCOMPARE(configChangeKey(json::parseObject(config)), key);
    }

    void reorderedNodesKeepTheKey()
    {
        // The same two nodes in a different order are no change. If the order counted, a backend
        // that shuffles its list would cause a new apply each time.
        const Json a = json::parseObject(R"({"issued_at":"t","nodes":[{"host":"x:1"},{"host":"y:1"}]})");
        const Json b = json::parseObject(R"({"issued_at":"t","nodes":[{"host":"y:1"},{"host":"x:1"}]})");
        QCOMPARE(configChangeKey(a), configChangeKey(b));
    }

    void applyDecision_data()
    {
        QTest::addColumn<QStringList>("converted");
        QTest::addColumn<QString>("lastKey"); // "-": none
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("managed");
        QTest::addColumn<bool>("apply");
        // Without a last key the configuration is applied even though its address is already in
        // the current list.
        QTest::newRow("first time") << QStringList{"a:1"} << "-" << QStringList{"a:1"} << QStringList{} << true;
        QTest::newRow("new key") << QStringList{"a:1"} << "old" << QStringList{"a:1"} << QStringList{"a:1"} << true;
        // Neither the order of the current list nor the extra "u:1" matters, as long as each
        // converted address is present.
        QTest::newRow("same key, all present")
            << QStringList{"a:1", "b:1"} << "k" << QStringList{"b:1", "u:1", "a:1"} << QStringList{"a:1", "b:1"} << false;
        // The key is unchanged, but "b:1" is gone from the current list. That alone calls for
        // another apply, which can bring the server back.
        QTest::newRow("same key, one deleted")
            << QStringList{"a:1", "b:1"} << "k" << QStringList{"a:1"} << QStringList{"a:1"} << true;
        // An empty conversion has no address that could be missing, so the decision rests on the
        // managed servers: "a:1" is one and is still listed, so there is something to take away.
        QTest::newRow("empty, managed left") << QStringList{} << "k" << QStringList{"a:1"} << QStringList{"a:1"} << true;
        // "u:1" is not managed, so an empty configuration leaves nothing to do.
        QTest::newRow("empty, only the user's")
            << QStringList{} << "k" << QStringList{"u:1"} << QStringList{} << false;
    }
    void applyDecision()
    {
        QFETCH(QStringList, converted);
        QFETCH(QString, lastKey);
        QFETCH(QStringList, current);
        QFETCH(QStringList, managed);
        QFETCH(bool, apply);
        std::vector<TunnelConfig> in, now;
        for (const QString& s : converted)
            in.push_back(server(s));
        for (const QString& s : current)
            now.push_back(server(s));
        // The "-" marker becomes an empty optional, which differs from a key that is present but
        // does not match.
        const std::optional<QString> last = lastKey == QLatin1String("-") ? std::nullopt : std::optional(lastKey);
        // The new key is fixed to "k", so rows whose last key is "k" mean an unchanged
        // configuration. The callback stands for the record of which addresses came from the
        // account.
        QCOMPARE(configsNeedApply(in, QStringLiteral("k"), last, now,
                                  [&](const QString& key) { return managed.contains(key); }),
                 apply);
    }

    void reconnectDelays()
    {
        // The wait doubles from one second up to a ceiling of 30: after 16000 the next doubling
        // would give 32000, which is cut to 30000 and stays there.
        ReconnectBackoff backoff;
        QList<qint64> waits;
        for (int i = 0; i < 8; ++i)
            waits.push_back(backoff.next().count());
        QCOMPARE(waits, QList<qint64>({1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
        // After a reset the series starts over. The second value shows that the doubling restarts
        // too, rather than jumping back to the ceiling.
        backoff.reset();
        QCOMPARE(backoff.next().count(), qint64(1000));
        QCOMPARE(backoff.next().count(), qint64(2000));
    }

    void eventLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("names");
        using L = QList<QByteArray>;
        // Spaces around the name are trimmed. The data line and the comment line starting with a
        // colon give no entry.
        QTest::newRow("event, data, comment")
            << L{"event:  config_changed \ndata: {\"v\":2}\n: keep-alive\n\n"} << QStringList{"config_changed"};
        // An event line with nothing after the colon is still reported, as an empty name.
        QTest::newRow("empty name") << L{"event:\n"} << QStringList{""};
        QTest::newRow("CR, LF and CR LF")
            << L{"event: a\revent: b\nevent: c\r\nevent: d\r\n"} << QStringList{"a", "b", "c", "d"};
        // The break after "a" is cut between its CR and its LF, and the one after "b" is followed
        // by an empty line. Neither case may repeat a name or add an empty one.
        QTest::newRow("CR LF split across pieces") << L{"event: a\r", "\nevent: b\r", "\r\n"} << QStringList{"a", "b"};
        // The cuts fall inside the field name and inside the value, so the reader has to hold an
        // unfinished line until its end arrives.
        QTest::newRow("line split across pieces") << L{"eve", "nt: x", "yz\n"} << QStringList{"xyz"};
        // No line break follows "last", so this name can come out of finish() but not out of
        // feed().
        QTest::newRow("unterminated last line") << L{"data: 1\nevent: last"} << QStringList{"last"};
        // The field name counts just at the start of a line; "event:" inside a data value is plain
        // text.
        QTest::newRow("not at the start") << L{"data: event: x\n id:1\n"} << QStringList{};
        // The two bytes of the first "é" arrive in different pieces. Decoding each piece by itself
        // would break the character, so the incomplete byte has to wait for the next one.
        QTest::newRow("UTF-8 split inside a character") << L{"event: \xc3", "\xa9t\xc3\xa9\n"} << QStringList{"été"};
    }
    void eventLines()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, names);
        EventLineReader reader;
        QStringList got;
        // feed() returns the names completed by that piece, and finish() adds what an unterminated
        // last line still holds. Without the final call the "unterminated last line" row would
        // come out empty.
        for (const QByteArray& p : pieces)
            got += reader.feed(p);
        got += reader.finish();
        QCOMPARE(got, names);
    }

    void malformedUtf8Fails()
    {
        EventLineReader reader;
        // The byte 0xff cannot occur in UTF-8, so feed() can refuse it at once, even in a data
        // line whose content is not reported.
        QVERIFY_THROWS_EXCEPTION(EventLineReader::Malformed, reader.feed("data: \xff\xfe\n"));
        EventLineReader tail;
        // A lone 0xc3 may be the first half of a character, so feed() accepts it and waits. When
        // the stream ends there, finish() knows that the rest will not come and throws.
        QVERIFY(tail.feed("event: \xc3").isEmpty());
        QVERIFY_THROWS_EXCEPTION(EventLineReader::Malformed, tail.finish());
    }

    // A line or an event past 64 KB ends the reading as soon as it passes
    // the bound, also while the line has no end yet; an empty line ends an
    // event, so a stream of short events never comes near it.
    void longLinesAndEventsAreRefused_data()
    {
        using L = QList<QByteArray>;
        const qsizetype max = EventLineReader::kMaxLine;
        const QByteArray name = "event: ";
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("refused");
        // The bound covers the whole line including "event: " but not its line break: 7 bytes of
        // name plus max - 7 of filler is exactly max, and that is still accepted.
        QTest::newRow("a line of 64 KB") << L{name + QByteArray(max - name.size(), 'x') + "\n\n"} << false;
        QTest::newRow("a line one byte longer") << L{name + QByteArray(max - name.size() + 1, 'x') + "\n"} << true;
        // Two halves reach the bound exactly and the third passes it. No line break ever arrives,
        // so the check cannot wait for one, or the buffer would keep growing.
        QTest::newRow("a line without end, in pieces") << L(3, QByteArray(max / 2, 'x')) << true;
        // Each line is 100 bytes with its break, far below the line bound, but 700 of them without
        // an empty line between make one event of about 70000 bytes.
        QTest::newRow("an event of many lines") << L(700, "data: " + QByteArray(93, 'x') + "\n") << true;
        // Each event takes 32 bytes, so the stream comes to 224000 bytes in total. It passes
        // because the count starts again at each empty line.
        QTest::newRow("many short events") << L(7000, "event: config_changed\ndata: {}\n\n") << false;
    }
    void longLinesAndEventsAreRefused()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, refused);
        EventLineReader reader;
        // TooLong may come from any feed() or from finish(), and either counts as refused.
        // Reaching the end of the block means the input was accepted.
        try {
            for (const QByteArray& p : pieces)
                reader.feed(p);
            reader.finish();
            QVERIFY(!refused);
        } catch (const EventLineReader::TooLong&) {
            QVERIFY(refused);
        }
    }

    void locationQuery_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("query");
        QTest::newRow("automatic") << "{}" << "";
        QTest::newRow("country only") << R"({"country":"DE"})" << "country=DE";
        // The selection lists its fields in a mixed order while the query has a fixed one: the
        // exit location first, then the entry location. The values are percent-encoded, so "/"
        // becomes %2F and the space %20.
        QTest::newRow("all, in order")
            << R"({"entryServer":"e s","server":"s/1","entryCity":"Ec","city":"Berlin","entryCountry":"NL","country":"DE"})"
            << "country=DE&city=Berlin&server_id=s%2F1&entry_country=NL&entry_city=Ec&entry_server_id=e%20s";
        // The empty country leaves neither a bare "country=" nor a leading "&". In the city, "+"
        // and "&" must be encoded, since a raw "&" would start a new parameter and a raw "+" can
        // be read as a space.
        QTest::newRow("empty values left out") << R"({"country":"","city":"A+B&C"})" << "city=A%2BB%26C";
    }
    void locationQuery()
    {
        QFETCH(QString, selection);
        QFETCH(QString, query);
        const Json j = json::parseObject(selection);
        LocationSelection s;
        // A key missing from the row gives an empty optional, while an empty text gives an
        // optional holding "". The query leaves out both.
        auto opt = [&](const char* k) -> std::optional<QString> {
            return j.contains(k) ? std::optional(json::q(j[k].get<std::string>())) : std::nullopt;
        };
        s.country = opt("country");
        s.city = opt("city");
        s.server = opt("server");
        s.entryCountry = opt("entryCountry");
        s.entryCity = opt("entryCity");
        s.entryServer = opt("entryServer");
        QCOMPARE(configQuery(s), query);
    }
};

QTEST_GUILESS_MAIN(ConfigNodesTest)
#include "ConfigNodesTest.moc"
