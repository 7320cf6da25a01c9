// The routes tab's rules as tables: marks, titles, icons, DNS entries,
// domains, country names and the painted locale flags.

#include "l10n/AppLocalizations.h"
#include "ui/screens/routes/CountryNames.h"
#include "ui/screens/routes/LocationRowsModel.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/LocaleFlag.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;

namespace {
// Checks the routes tab's rules, most of them as tables: a _data slot supplies rows of input and
// expected result to the slot of the same base name. Painted flags are checked by reading pixels
// back from an image, and the list model is driven through opening, probe results and selection
// with its roles read after each step. The builders in this namespace nest servers in cities and
// cities in countries, so a test spells out just the fields it depends on; a server left at the
// defaults has no hostname, no jurisdiction and a score of 80.
LocationServer server(QString id, QString host, QString hostname = {}, QString law = {}, qint64 score = 80)
{
    LocationServer s;
    s.id = std::move(id);
    s.host = std::move(host);
    s.hostname = std::move(hostname);
    s.jurisdiction = std::move(law);
    s.score = score;
    return s;
}

// The node count is summed from the servers of the cities, so it cannot disagree with them: cities
// of two servers and one give 3. The best score is taken as passed and not derived from the
// servers, which lets the sorting test use countries with no cities.
LocationCountry country(QString code, qint64 bestScore, QList<LocationCity> cities)
{
    LocationCountry c;
    c.code = std::move(code);
    c.bestScore = bestScore;
    c.cities = std::move(cities);
    for (const LocationCity& city : c.cities)
        c.nodeCount += city.servers.size();
    return c;
}

LocationCity city(QString name, QList<LocationServer> servers)
{
    LocationCity c;
    c.name = std::move(name);
    c.servers = std::move(servers);
    return c;
}
} // namespace

class RoutesRulesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppLocalizations> en = makeAppLocalizationsEn();
    // Used to show that country names follow the language while the fallback for unknown codes
    // does not.
    std::unique_ptr<AppLocalizations> ru = makeAppLocalizationsRu();

private Q_SLOTS:
    void latencyAndScoreClasses_data()
    {
        // One number is read on two scales that run in opposite directions. As a latency it is
        // good up to 79, a warning from 80 to 159 and bad from 160. As a score it is bad up to 49,
        // a warning from 50 to 69 and good from 70. The rows sit on both sides of each limit.
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("pingTone");
        QTest::addColumn<QString>("pingText");
        QTest::addColumn<int>("scoreTone");
        // A latency of -1 means the probe failed: it gets the muted tone and "n/a", not the good
        // tone a plain "below 80" test would give. Zero in the next row is a real measurement.
        QTest::newRow("failed") << -1 << int(Tone::Muted) << "n/a" << int(Tone::Bad);
        QTest::newRow("zero") << 0 << int(Tone::Good) << "0 ms" << int(Tone::Bad);
        QTest::newRow("49") << 49 << int(Tone::Good) << "49 ms" << int(Tone::Bad);
        QTest::newRow("50") << 50 << int(Tone::Good) << "50 ms" << int(Tone::Warn);
        QTest::newRow("69") << 69 << int(Tone::Good) << "69 ms" << int(Tone::Warn);
        QTest::newRow("70") << 70 << int(Tone::Good) << "70 ms" << int(Tone::Good);
        QTest::newRow("79") << 79 << int(Tone::Good) << "79 ms" << int(Tone::Good);
        QTest::newRow("80") << 80 << int(Tone::Warn) << "80 ms" << int(Tone::Good);
        QTest::newRow("159") << 159 << int(Tone::Warn) << "159 ms" << int(Tone::Good);
        QTest::newRow("160") << 160 << int(Tone::Bad) << "160 ms" << int(Tone::Good);
    }
    void latencyAndScoreClasses()
    {
        QFETCH(int, value);
        QFETCH(int, pingTone);
        QFETCH(QString, pingText);
        QFETCH(int, scoreTone);
        // The tones are compared as int because the columns hold int, which spares registering the
        // enum as a metatype.
        QCOMPARE(int(routes::pingTone(value)), pingTone);
        QCOMPARE(routes::pingText(value, *en), pingText);
        QCOMPARE(int(routes::scoreTone(value)), scoreTone);
    }

    void serverTitlesAndSubtitles_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("law");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("hostname") << "10.0.0.1:443" << "fra1.example" << "DE" << "fra1.example" << "fra1.example" << "Frankfurt";
        // Without a hostname both texts fall back to the host, but the title drops the port and
        // the label keeps it. The missing jurisdiction adds nothing to the subtitle.
        QTest::newRow("no hostname") << "10.0.0.1:443" << "" << "" << "10.0.0.1" << "10.0.0.1:443" << "Frankfurt";
        QTest::newRow("same law, other case") << "h:1" << "n" << "de" << "n" << "n" << "Frankfurt";
        // The jurisdiction is shown just when it differs from the country, and then in upper case.
        // Here "ch" against "De" gives "law CH", while "de" in the row above counts as the same.
        QTest::newRow("other law") << "h:1" << "n" << "ch" << "n" << "n" << "Frankfurt · law CH";
    }
    void serverTitlesAndSubtitles()
    {
        QFETCH(QString, host);
        QFETCH(QString, hostname);
        QFETCH(QString, law);
        const LocationServer s = server(QStringLiteral("id"), host, hostname, law);
        QTEST(routes::serverTitle(s), "title");
        QTEST(routes::serverLabel(s), "label");
        // The country code is passed in mixed case, so the rows with "DE" and "de" match it only
        // if case is ignored.
        QTEST(routes::serverSubtitle(QStringLiteral("Frankfurt"), s, QStringLiteral("De"), *en), "subtitle");
    }

    void bestPingCountsOnlyAnsweredProbes()
    {
        const LocationCountry de = country(QStringLiteral("DE"), 90,
                                           {city(QStringLiteral("A"), {server("a1", "h:1"), server("a2", "h:2")}),
                                            city(QStringLiteral("B"), {server("b1", "h:3")})});
        // No results at all and failed probes alone both give no value, so a caller can tell "not
        // known" from a latency of 0.
        QCOMPARE(routes::bestPing(de, {}), std::nullopt);
        QCOMPARE(routes::bestPing(de, {{"a1", -1}, {"b1", -1}}), std::nullopt);
        // The answered probes of this country are 120 and 45, so 45 wins. The -1 would be the
        // smallest number if failures were not skipped, and "x" with 3 is not one of its servers.
        QCOMPARE(routes::bestPing(de, {{"a1", 120}, {"a2", -1}, {"b1", 45}, {"x", 3}}), std::optional<int>(45));
        // Servers are counted across cities: two in A and one in B.
        QCOMPARE(routes::serverCount(de), 3);
    }

    void countriesSortByBestScoreHighestFirst()
    {
        // The scores 70, 92, 58 and 88 arrive unsorted, so the result cannot match by keeping the
        // input order.
        const auto sorted = routes::sortedByScore(
            {country("US", 70, {}), country("DE", 92, {}), country("JP", 58, {}), country("NL", 88, {})});
        QStringList codes;
        for (const auto& c : sorted)
            codes << c.code;
        QCOMPARE(codes, QStringList({"DE", "NL", "US", "JP"}));
    }

    void selectionMarks()
    {
        // A new selection names no country and therefore marks none.
        LocationSelection sel;
        QVERIFY(!routes::marksFor(sel, "DE").wholeCountry);
        sel.country = QStringLiteral("DE");
        QVERIFY(routes::marksFor(sel, "DE").wholeCountry);
        QVERIFY(!routes::marksFor(sel, "NL").wholeCountry);
        // Choosing a server narrows the selection: the country is no longer marked as a whole. The
        // server's id is handed out for its own country alone, so the other country's rows get
        // nothing to mark.
        sel.city = QStringLiteral("Frankfurt");
        sel.server = QStringLiteral("de-1");
        QVERIFY(!routes::marksFor(sel, "DE").wholeCountry);
        QCOMPARE(routes::marksFor(sel, "DE").serverId, QStringLiteral("de-1"));
        QCOMPARE(routes::marksFor(sel, "NL").serverId, QString());
    }

    void categoryIcons_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("icon");
        // The icon is chosen by looking for short pieces of text inside the code, ignoring case.
        // That is why "email" matches through its "ai" and "download" through its "ad".
        QTest::newRow("ai") << "AI_Tools" << "memory";
        QTest::newRow("ai inside a word") << "email" << "memory";
        QTest::newRow("agent") << "agents" << "memory";
        QTest::newRow("streaming") << "streaming" << "play_circle_outline";
        // This code contains both "media" and "ad", so the order of the checks decides: the media
        // test has to come before the one for ads.
        QTest::newRow("media before ad") << "social_media_ads" << "play_circle_outline";
        QTest::newRow("ad inside a word") << "download" << "block";
        QTest::newRow("trackers") << "trackers" << "block";
        QTest::newRow("banking") << "banking" << "shield";
        QTest::newRow("government") << "gov" << "shield";
        QTest::newRow("sensitive") << "sensitive" << "shield";
        QTest::newRow("other") << "gaming" << "tune";
    }
    void categoryIcons()
    {
        QFETCH(QString, code);
        QTEST(routes::categoryIcon(code), "icon");
    }

    void verdicts()
    {
        // The first argument wins when it is not empty, and the second is the fallback. "block"
        // therefore beats "tunnel" here, and "tunnel" beats "block" further down.
        QCOMPARE(routes::verdictOf("block", "tunnel"), routes::Verdict::Block);
        QCOMPARE(routes::verdictOf("", "tunnel"), routes::Verdict::Vpn);
        QCOMPARE(routes::verdictOf("", "bypass"), routes::Verdict::Direct);
        QCOMPARE(routes::verdictOf("tunnel", "block"), routes::Verdict::Vpn);
        // A word that is not recognized ends as Direct.
        QCOMPARE(routes::verdictOf("", "something"), routes::Verdict::Direct);
    }

    void dnsTileAndRows_data()
    {
        QTest::addColumn<QString>("upstream");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("label");
        // A preset is recognized by address and port together: on port 53 it gets its name, and
        // the same address on 853 is treated as a custom entry.
        QTest::newRow("cloudflare") << "1.1.1.1:53" << "Cloudflare" << "Cloudflare (1.1.1.1)";
        QTest::newRow("adguard") << "94.140.14.14:53" << "AdGuard" << "AdGuard (94.140.14.14) — ads + trackers";
        QTest::newRow("preset on another port") << "1.1.1.1:853" << "1.1.1.1:853" << "1.1.1.1:853";
        // The tile leaves out port 53, as it is the usual one for DNS, but names any other. The
        // label of a custom entry always carries the port.
        QTest::newRow("custom on 53") << "10.0.0.1:53" << "10.0.0.1" << "10.0.0.1:53";
        QTest::newRow("custom on 5353") << "10.0.0.1:5353" << "10.0.0.1:5353" << "10.0.0.1:5353";
        // Dropping the port must cut at the last colon outside the brackets; the colons inside
        // belong to the address.
        QTest::newRow("ipv6") << "[::1]:53" << "[::1]" << "[::1]:53";
    }
    void dnsTileAndRows()
    {
        QFETCH(QString, upstream);
        QTEST(routes::dnsTileValue(upstream), "tile");
        QTEST(routes::dnsLabel(*en, upstream), "label");
    }

    // Only an address (with an optional port) is taken; anything else would
    // become the engine's upstream as typed.
    void customDnsEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upstream"); // empty: refused
        // The ends are trimmed and port 53 is added when none is given, so an accepted entry
        // always comes out as address and port.
        QTest::newRow("spaces, no port") << " 10.0.0.1 " << "10.0.0.1:53";
        QTest::newRow("port kept") << "1.1.1.1:853" << "1.1.1.1:853";
        QTest::newRow("spaces and port") << "  9.9.9.9:5353\t" << "9.9.9.9:5353";
        QTest::newRow("port 1") << "1.2.3.4:1" << "1.2.3.4:1";
        QTest::newRow("port 65535") << "1.2.3.4:65535" << "1.2.3.4:65535";
        QTest::newRow("ipv6 bracketed") << "[2606:4700::1111]" << "[2606:4700::1111]:53";
        QTest::newRow("ipv6 with port") << "[::1]:5353" << "[::1]:5353";
        QTest::newRow("empty") << "   " << "";
        // Ports run from 1 to 65535. The accepted rows above use both ends of the range, and the
        // two rows from here lie just outside it.
        QTest::newRow("port 0") << "1.2.3.4:0" << "";
        QTest::newRow("port 65536") << "1.2.3.4:65536" << "";
        QTest::newRow("port not a number") << "1.2.3.4:dns" << "";
        QTest::newRow("empty port") << "1.2.3.4:" << "";
        QTest::newRow("octet too big") << "1.2.3.256" << "";
        QTest::newRow("three octets") << "1.2.3" << "";
        QTest::newRow("name") << "dns.example.com" << "";
        // A bare IPv6 address gets brackets before the port is added; without them ":53" would
        // read as one more group of the address.
        QTest::newRow("ipv6 without brackets") << " 2606:4700:4700::1111 " << "[2606:4700:4700::1111]:53";
        QTest::newRow("ipv6 without brackets, full") << "2001:0db8:0000:0000:0000:0000:0000:0001"
                                                     << "[2001:0db8:0000:0000:0000:0000:0000:0001]:53";
        QTest::newRow("ipv6 loopback") << "::1" << "[::1]:53";
        QTest::newRow("ipv6 with a zone") << "fe80::1%eth0" << "";
        // Without brackets the last part is read as a group of the address, not as a port. A group
        // has at most four hex digits, so "99999" makes the whole text invalid.
        QTest::newRow("ipv6 without brackets, port tacked on") << "2606:4700::1111:99999" << "";
        QTest::newRow("ipv6 not hex") << "2606:4700::zz" << "";
        // Brackets are accepted around IPv6 addresses alone.
        QTest::newRow("ipv4 in brackets") << "[1.2.3.4]" << "";
        QTest::newRow("junk after bracket") << "[::1]x53" << "";
        QTest::newRow("unclosed bracket") << "[::1" << "";
        // Spaces are removed at the ends only. One inside the text, here and in the next row,
        // refuses the entry, so extra words cannot travel along with the address.
        QTest::newRow("inner space") << "1.2.3.4 :53" << "";
        QTest::newRow("option injection") << "1.1.1.1:53 --evil" << "";
    }
    void customDnsEntry()
    {
        QFETCH(QString, text);
        QFETCH(QString, upstream);
        // A refused text returns no value, which value_or() turns into the empty string of the
        // table's refused rows.
        QCOMPARE(routes::customDnsUpstream(text).value_or(QString()), upstream);
    }

    void domainsTheDialogTakes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // Surrounding spaces are forgiven and a leading "*." is allowed. A space, tab, slash or
        // colon inside the text refuses it, which also rules out whole addresses, paths and ports.
        QTest::newRow("domain") << "example.com" << true;
        QTest::newRow("surrounding spaces") << "  example.com " << true;
        QTest::newRow("wildcard") << "*.example.com" << true;
        QTest::newRow("inner space") << "example .com" << false;
        QTest::newRow("tab") << "exa\tmple.com" << false;
        QTest::newRow("path") << "example.com/x" << false;
        QTest::newRow("address") << "https://example.com" << false;
        QTest::newRow("port") << "example.com:443" << false;
        QTest::newRow("empty") << "  " << false;
    }
    void domainsTheDialogTakes()
    {
        QFETCH(QString, text);
        QTEST(routes::acceptableDomain(text), "ok");
    }

    void countryNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::newRow("lower") << "de" << "Germany";
        QTest::newRow("mixed") << "De" << "Germany";
        QTest::newRow("upper") << "DE" << "Germany";
        QTest::newRow("last of the table") << "az" << "Azerbaijan";
        QTest::newRow("UAE") << "AE" << "UAE";
        // The ISO code of the United Kingdom is GB, so "uk" finds no name. An unknown code comes
        // back in upper case, whatever its length, and an empty one stays empty.
        QTest::newRow("not in the table") << "uk" << "UK";
        QTest::newRow("three letters") << "deu" << "DEU";
        QTest::newRow("empty") << "" << "";
    }
    void countryNames()
    {
        QFETCH(QString, code);
        QTEST(countryDisplayName(code, *en), "english");
    }
    void countryNamesFollowTheLanguage()
    {
        QCOMPARE(countryDisplayName("us", *ru), QStringLiteral("США"));
        // The fallback is the code itself, so it reads the same in Russian as in English.
        QCOMPARE(countryDisplayName("uk", *ru), QStringLiteral("UK"));
    }

    void localeFlags_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::addColumn<QList<QRgb>>("colours");
        // At 100 x 70 the bands end at 23.3 and 46.7.
        QTest::newRow("ru") << "ru" << QList<QPoint>{{50, 10}, {50, 35}, {50, 60}, {2, 22}, {2, 25}}
                            << QList<QRgb>{0xFFFFFFFF, 0xFF0039A6, 0xFFD52B1E, 0xFFFFFFFF, 0xFF0039A6};
        QTest::newRow("fa") << "fa" << QList<QPoint>{{50, 10}, {10, 35}, {50, 60}}
                            << QList<QRgb>{0xFF239F40, 0xFFFFFFFF, 0xFFDA0000};
        // The points at (50, 5) and (5, 35) lie on the arms of the cross, (5, 1) on the red
        // diagonal near the corner and (30, 65) on the blue field.
        QTest::newRow("en") << "en" << QList<QPoint>{{50, 35}, {50, 5}, {5, 35}, {30, 65}, {5, 1}}
                            << QList<QRgb>{0xFFC8102E, 0xFFC8102E, 0xFFC8102E, 0xFF012169, 0xFFC8102E};
        QTest::newRow("zh") << "zh" << QList<QPoint>{{17, 17}, {90, 60}, {35, 7}}
                            << QList<QRgb>{0xFFFFDE00, 0xFFDE2910, 0xFFFFDE00};
        QTest::newRow("kk") << "kk" << QList<QPoint>{{50, 31}, {5, 5}}
                            << QList<QRgb>{0xFFFEC50C, 0xFF00AFCA};
        // Flag codes are matched in lower case exactly. Other codes get a plain grey tile, sampled
        // in its corners, away from the letters in the middle.
        QTest::newRow("upper-case RU is a tile") << "RU" << QList<QPoint>{{3, 3}, {97, 67}}
                                                 << QList<QRgb>{0xFF64748B, 0xFF64748B};
        QTest::newRow("de is a tile") << "de" << QList<QPoint>{{3, 3}} << QList<QRgb>{0xFF64748B};
        QTest::newRow("empty is a tile") << "" << QList<QPoint>{{3, 3}} << QList<QRgb>{0xFF64748B};
    }
    void localeFlags()
    {
        QFETCH(QString, code);
        QFETCH(QList<QPoint>, points);
        QFETCH(QList<QRgb>, colours);
        QImage image(100, 70, QImage::Format_ARGB32);
        // A black ground makes a spot that the painter left untouched fail against the expected
        // colours, none of which is black.
        image.fill(Qt::black);
        QPainter painter(&image);
        paintLocaleFlag(painter, QSizeF(100, 70), code);
        // Painting has to be finished before the pixels are read.
        painter.end();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QRgb got = image.pixel(points[i]);
            // Colours must match exactly, so a new sample point should keep clear of edges, where
            // smoothing mixes two colours. The message gives the point and both colours in hex,
            // since one row checks several points.
            QVERIFY2(got == colours[i], qPrintable(QStringLiteral("%1 at (%2, %3): %4, want %5")
                                                       .arg(code).arg(points[i].x()).arg(points[i].y())
                                                       .arg(got, 8, 16).arg(colours[i], 8, 16)));
        }
    }
    void fallbackTileWritesItsLetters()
    {
        // Counts nearly white pixels, with red and blue both above 240, as a measure of how much
        // lettering the tile carries. The exact number depends on the font, so the checks below
        // use low limits and a comparison.
        auto whiteIn = [](const QString& code) {
            QImage image(100, 70, QImage::Format_ARGB32);
            QPainter painter(&image);
            paintLocaleFlag(painter, QSizeF(100, 70), code);
            painter.end();
            int white = 0;
            for (int y = 0; y < 70; ++y)
                for (int x = 0; x < 100; ++x)
                    white += qRed(image.pixel(x, y)) > 240 && qBlue(image.pixel(x, y)) > 240;
            return white;
        };
        QVERIFY(whiteIn("de") > 20);
        QVERIFY(whiteIn("x") > 10);
        // An empty code still gets some mark on its tile.
        QVERIFY(whiteIn("") > 5);
        // One letter has to cover less than two, which shows that the text comes from the code and
        // is not a fixed sign.
        QVERIFY(whiteIn("x") < whiteIn("de"));
    }

    // The list grows by the servers of an open country and shrinks back;
    // a probe result reaches the server's row and its country's row.
    void rowsOpenCloseAndTakePings()
    {
        LocationRowsModel rows;
        rows.setCountries({country("DE", 92, {city("Frankfurt", {server("de-1", "h:1", "fra1"), server("de-2", "h:2", "fra2")})}),
                           country("NL", 88, {city("Amsterdam", {server("nl-1", "h:3", "ams1")})})});
        QCOMPARE(rows.rowCount(), 2);
        // Looks the row up afresh on each call, so a row number means whatever stands there at
        // that moment. NL is row 1 while DE is closed and row 3 while it is open.
        auto at = [&](int row, int role) { return rows.data(rows.index(row), role); };
        QCOMPARE(at(0, LocationRowsModel::NodeTextRole).toString(), QStringLiteral("2 nodes"));
        QCOMPARE(at(1, LocationRowsModel::NodeTextRole).toString(), QStringLiteral("1 node"));
        QVERIFY(at(0, LocationRowsModel::ExpandableRole).toBool());
        // Opening makes sense from two servers on, so NL with its single one cannot be opened.
        QVERIFY(!at(1, LocationRowsModel::ExpandableRole).toBool());
        QVERIFY(at(0, LocationRowsModel::FlagRole).toString().endsWith(QStringLiteral("/de.svg")));

        rows.toggle(1); // one server: nothing to open
        QCOMPARE(rows.rowCount(), 2);
        rows.toggle(0);
        // The rows are now DE, de-1, de-2 and NL, numbered 0 to 3.
        QCOMPARE(rows.rowCount(), 4);
        QVERIFY(at(0, LocationRowsModel::ExpandedRole).toBool());
        QCOMPARE(at(2, LocationRowsModel::TitleRole).toString(), QStringLiteral("fra2"));
        QCOMPARE(at(3, LocationRowsModel::CodeRole).toString(), QStringLiteral("NL"));

        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        // The other server has no result yet, so 40 is also the best ping of the country, and its
        // row changes too.
        rows.setPing("de-2", 40);
        QCOMPARE(changed.size(), 2); // the server's row and its country's
        QCOMPARE(at(0, LocationRowsModel::PingTextRole).toString(), QStringLiteral("40 ms"));
        QVERIFY(!at(1, LocationRowsModel::HasPingRole).toBool());
        QCOMPARE(at(2, LocationRowsModel::PingToneRole).toInt(), int(Tone::Good));
        // The failed probe shows on its own row as "n/a" but does not count towards the country,
        // which stays at 40 ms.
        rows.setPing("de-1", -1);
        QCOMPARE(at(1, LocationRowsModel::PingTextRole).toString(), QStringLiteral("n/a"));
        QCOMPARE(at(0, LocationRowsModel::PingTextRole).toString(), QStringLiteral("40 ms"));

        LocationSelection sel;
        sel.country = QStringLiteral("DE");
        sel.server = QStringLiteral("de-2");
        // With a server chosen, the country's row is highlighted but not checked, and the check
        // mark sits on the server's row. This leads the user to the choice even when the country
        // is closed.
        rows.setSelection(sel);
        QVERIFY(!at(0, LocationRowsModel::CheckedRole).toBool());
        QVERIFY(at(0, LocationRowsModel::HighlightedRole).toBool());
        QVERIFY(at(2, LocationRowsModel::CheckedRole).toBool());
        QVERIFY(!at(1, LocationRowsModel::CheckedRole).toBool());

        // Closing takes the two server rows out again and brings NL back to row 1.
        rows.toggle(0);
        QCOMPARE(rows.rowCount(), 2);
        QVERIFY(!at(0, LocationRowsModel::ExpandedRole).toBool());
    }

    void missingFlagHasNoSource()
    {
        // A code without a flag gives an empty source and not a path that leads nowhere. "../x" is
        // treated the same, so path parts in a code do not reach the address. Case does not matter
        // here, unlike for the painted locale flags.
        QCOMPARE(LocationRowsModel::flagSource("uk"), QString());
        QCOMPARE(LocationRowsModel::flagSource("qq"), QString());
        QCOMPARE(LocationRowsModel::flagSource("../x"), QString());
        QVERIFY(!LocationRowsModel::flagSource("RU").isEmpty());
    }
};

// Painting letters needs fonts, and so a GUI application, which this main creates.
QTEST_MAIN(RoutesRulesTest)
#include "RoutesRulesTest.moc"
