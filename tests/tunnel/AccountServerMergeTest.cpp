// The merge of the account's servers into the list, on small lists: which
// servers stay, where, with which copy, and where the active server and the
// latencies end up.

#include "tunnel/AccountServerMerge.h"

#include <QTest>

using namespace tarvex;

namespace {

// "a" is the server "a:1"; "a/x" the same server in its copy "x" (its psk).
TunnelConfig config(const QString& text)
{
    // A text without a slash gives an empty psk, because value(1) answers an empty string past the
    // end; "a/x" gives server "a:1" and psk "x".
    const QStringList parts = text.split(QLatin1Char('/'));
    TunnelConfig c;
    c.server = parts[0] + QStringLiteral(":1");
    c.psk = parts.value(1);
    return c;
}

std::vector<TunnelConfig> configs(const QStringList& texts)
{
    std::vector<TunnelConfig> out;
    for (const QString& t : texts)
        out.push_back(config(t));
    return out;
}

QStringList textsOf(const std::vector<TunnelConfig>& list)
{
    QStringList out;
    for (const TunnelConfig& c : list) {
        // Takes off the two characters ":1" that config() added, so "a/1" comes back from the list
        // as "a/1". A longer port there would break this round trip.
        const QString name = c.server.chopped(2);
        out << (c.psk.isEmpty() ? name : name + QLatin1Char('/') + c.psk);
    }
    return out;
}

// The merge tells servers apart by their address alone, so the keys carry the same ":1" as
// config() and leave out the copy.
QSet<QString> keysOf(const QStringList& names)
{
    QSet<QString> out;
    for (const QString& n : names)
        out.insert(n + QStringLiteral(":1"));
    return out;
}

using Latencies = QMap<int, int>;

} // namespace

// merge() runs once for each row of merge_data(), and the short texts stand for whole
// configurations on the way in and out. The merge edits the list it is given and returns the rest:
// the active index, the latencies, the keys and what was taken out.
class AccountServerMergeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void merge_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("managed"); // what the account sent before
        QTest::addColumn<int>("active");
        // Keyed by position in the list, not by server, so the entries have to move whenever a
        // server before them goes.
        QTest::addColumn<Latencies>("latencies");
        QTest::addColumn<QStringList>("incoming");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<int>("mergedActive");
        QTest::addColumn<Latencies>("mergedLatencies");

        QTest::newRow("first sync")
            << QStringList{} << QStringList{} << -1 << Latencies{} << QStringList{"a/1", "b/1"}
            << QStringList{"a/1", "b/1"} << 0 << Latencies{};
        // "a" was the account's and is not sent again, so it goes with its latency of 10. "b" and
        // "c" get their new copies in place and move up by one: active 2 becomes 1, and latencies
        // 2 and 3 become 1 and 2. "d" is new and goes to the end, although it was sent first.
        QTest::newRow("gone, replaced, new; the user's server stays")
            << QStringList{"a", "u", "b", "c"} << QStringList{"a", "b", "c"} << 2 << Latencies{{0, 10}, {2, 20}, {3, 30}}
            << QStringList{"d/2", "b/2", "c/2"} << QStringList{"u", "b/2", "c/2", "d/2"} << 1
            << Latencies{{1, 20}, {2, 30}};
        QTest::newRow("the active server goes: the first becomes active")
            << QStringList{"a", "b"} << QStringList{"a", "b"} << 0 << Latencies{} << QStringList{"b"}
            << QStringList{"b"} << 0 << Latencies{};
        QTest::newRow("everything goes but the user's")
            << QStringList{"a", "u"} << QStringList{"a"} << 1 << Latencies{{1, 5}} << QStringList{}
            << QStringList{"u"} << 0 << Latencies{{0, 5}};
        QTest::newRow("emptied") << QStringList{"a"} << QStringList{"a"} << 0 << Latencies{} << QStringList{}
                                 << QStringList{} << -1 << Latencies{};
        // The key matches though it was not managed before: the copy is replaced in place, no
        // second entry appears, and the latency of 7 stays.
        QTest::newRow("the account takes over a server the user added")
            << QStringList{"u/mine"} << QStringList{} << 0 << Latencies{{0, 7}} << QStringList{"u/account"}
            << QStringList{"u/account"} << 0 << Latencies{{0, 7}};
        QTest::newRow("sent twice: the last copy, at the place of the first")
            << QStringList{"u"} << QStringList{} << 0 << Latencies{} << QStringList{"a/1", "b/1", "a/2"}
            << QStringList{"u", "a/2", "b/1"} << 0 << Latencies{};
        // A key listed twice: the first place is replaced and the second
        // stays; both take the key's first latency, and the key's first place
        // is the active one.
        QTest::newRow("an account's key listed twice")
            << QStringList{"a/old", "u", "a/old"} << QStringList{"a"} << 2 << Latencies{{0, 1}, {2, 2}}
            << QStringList{"a/new"} << QStringList{"a/new", "u", "a/old"} << 0 << Latencies{{0, 1}, {2, 1}};
        // Both copies stay, as "u" is not managed. With "a" gone they sit at 0 and 1, both take
        // the one latency known for the key, 9, and active 2 falls back to the key's first place,
        // 0.
        QTest::newRow("a user's key listed twice")
            << QStringList{"u", "a", "u"} << QStringList{"a"} << 2 << Latencies{{2, 9}} << QStringList{}
            << QStringList{"u", "u"} << 0 << Latencies{{0, 9}, {1, 9}};
        QTest::newRow("no active server before") << QStringList{"u"} << QStringList{} << -1 << Latencies{}
                                                 << QStringList{"a"} << QStringList{"u", "a"} << 0 << Latencies{};
        // An index outside the list counts as no active server, so the first one becomes active,
        // as with -1.
        QTest::newRow("an active index past the end") << QStringList{"u"} << QStringList{} << 5 << Latencies{}
                                                      << QStringList{"a"} << QStringList{"u", "a"} << 0 << Latencies{};
        QTest::newRow("latencies past the end are dropped")
            << QStringList{"a"} << QStringList{"a"} << 0 << Latencies{{-1, 3}, {0, 4}, {9, 5}} << QStringList{"a"}
            << QStringList{"a"} << 0 << Latencies{{0, 4}};
    }
    void merge()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, managed);
        QFETCH(int, active);
        QFETCH(Latencies, latencies);
        QFETCH(QStringList, incoming);
        std::vector<TunnelConfig> servers = configs(list);

        AccountServerMerge out = mergeAccountServers(servers, configs(incoming), keysOf(managed), active, latencies);

        QTEST(textsOf(servers), "merged");
        QTEST(out.activeIndex, "mergedActive");
        QTEST(out.latencies, "mergedLatencies");
        // The expected keys are the sent addresses without repeats, in the order of first
        // appearance: "a/1", "b/1", "a/2" give "a:1", "b:1".
        QStringList keys;
        for (const QString& t : incoming) {
            const QString key = config(t).server;
            if (!keys.contains(key))
                keys << key;
        }
        QCOMPARE(out.keys, keys);
        // The new managed set holds just what was sent this time; a server the account dropped is
        // no longer in it.
        QCOMPARE(out.managedKeys, QSet<QString>(keys.begin(), keys.end()));
    }

    // The replaced configurations leave with what is let go of, not in the list.
    void replacedCopiesAreLetGoOf()
    {
        std::vector<TunnelConfig> servers = configs({"a/old", "b/old"});
        // "b" is sent twice, so "b/new" never gets to stay in the list and must come out with the
        // two old copies.
        AccountServerMerge out = mergeAccountServers(servers, configs({"a/new", "b/new", "b/newer"}),
                                                     keysOf({"a", "b"}), 0, {});
        QCOMPARE(textsOf(servers), (QStringList{"a/new", "b/newer"}));
        QStringList left = textsOf(out.leftOver);
        // Sorted because the test fixes which copies are let go of, not their order.
        left.sort();
        QCOMPARE(left, (QStringList{"a/old", "b/new", "b/old"}));
    }
};

QTEST_GUILESS_MAIN(AccountServerMergeTest)
#include "AccountServerMergeTest.moc"
