// The values the program joins into texts (numbers with units, addresses,
// host names, codes, lists), laid out as a window lays them out: in Persian
// each value keeps its own order and stands on its side of the words around
// it; in English the texts are exactly as before, without a mark.

#include "l10n/AppLocalizations.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "ui/FormatRelativeTime.h"
#include "ui/screens/account/AccountFormat.h"
#include "ui/screens/connect/ConnectFormat.h"
#include "ui/screens/devices/DevicesRules.h"
#include "ui/screens/main/StatusStrip.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/screens/speedtest/SpeedTestFormat.h"
#include "ui/screens/stats/StatsFormat.h"
#include "ui/screens/subscription/SubscriptionRules.h"
#include "ui/screens/support/SupportRules.h"

#include <QGuiApplication>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <map>

using namespace tarvex;

namespace {

constexpr qint64 kNow = 1'780'000'000'000;

// One text as the formatting code builds it, in the catalogue it is given.
using Build = std::function<QString(const AppLocalizations& m, bool rightToLeft)>;

// The left edge of each character's glyph on its line, by position in
// `text`; marks (which draw nothing) are left out.
std::map<int, std::pair<int, qreal>> glyphEdges(const QString& text)
{
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, QFont());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(100000);
    layout.endLayout();
    std::map<int, std::pair<int, qreal>> out;
    for (int i = 0; i < laid.size(); ++i) {
        const QChar c = laid.at(i);
        if (bidi::withoutMarks(QString(c)).isEmpty() || c == QChar::LineSeparator)
            continue;
        const QTextLine line = layout.lineForTextPosition(i);
        const QList<QGlyphRun> runs = line.glyphRuns(i, 1);
        if (runs.isEmpty() || runs.first().positions().isEmpty())
            continue;
        out[i] = {line.lineNumber(), runs.first().positions().first().x()};
    }
    return out;
}

// Where `token` begins in `text` when the marks are not counted, as the
// positions of its characters in `text`; empty when it is not there.
QList<int> positionsOf(const QString& text, const QString& token)
{
    QList<int> real;
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (bidi::withoutMarks(QString(text.at(i))).isEmpty())
            continue;
        plain += text.at(i);
        real.push_back(i);
    }
    const qsizetype at = plain.indexOf(token);
    if (at < 0)
        return {};
    return real.mid(at, token.size());
}

// The tokens of `text` in the order they are seen from left to right, or a
// text that says why they cannot be ordered.
QStringList visualOrder(const QString& text, QStringList tokens)
{
    const auto edges = glyphEdges(text);
    std::map<QString, qreal> left;
    int lineOfAll = -1;
    for (const QString& t : tokens) {
        const QList<int> at = positionsOf(text, t);
        if (at.isEmpty())
            return {QStringLiteral("missing: ") + t};
        qreal x = 1e12;
        for (int i : at) {
            const auto e = edges.find(i);
            if (e == edges.end())
                continue;
            if (lineOfAll >= 0 && e->second.first != lineOfAll)
                return {QStringLiteral("not on one line: ") + t};
            lineOfAll = e->second.first;
            x = std::min(x, e->second.second);
        }
        left[t] = x;
    }
    std::stable_sort(tokens.begin(), tokens.end(), [&](const QString& a, const QString& b) { return left[a] < left[b]; });
    return tokens;
}

QString plain(const QString& text) { return bidi::withoutMarks(text); }

} // namespace

class ValueDirectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> en;
    std::unique_ptr<L10n> fa;

private Q_SLOTS:
    void initTestCase()
    {
        en = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        fa = std::make_unique<L10n>(QStringList{QStringLiteral("fa")});
        QVERIFY(!en->rightToLeft());
        QVERIFY(fa->rightToLeft());
    }

    // Each row: how the text is built; its tokens from left to right in
    // English and in Persian (words are named by message and found without
    // their marks); the values that must stand in an isolate of their own in
    // Persian, exactly.
    void valuesKeepTheirPlace_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QStringList>("leftToRight");
        QTest::addColumn<QStringList>("rightToLeft");
        QTest::addColumn<QStringList>("isolated");

        const AppLocalizations& e = en->messages();
        const AppLocalizations& f = fa->messages();
        const QDateTime threeHoursAgo = QDateTime::fromMSecsSinceEpoch(kNow - 3 * 3600'000);

        QTest::newRow("connect ping")
            << Build([](const AppLocalizations& m, bool r) { return connect::pingText(120, m.unitMs(), r); })
            << "120 ms" << QStringList{"120", "ms"} << QStringList{"120", "ms"} << QStringList{"120 ms"};
        QTest::newRow("locations ping")
            << Build([](const AppLocalizations& m, bool) { return routes::pingText(87, m); }) << "87 ms"
            << QStringList{"87", "ms"} << QStringList{"87", "ms"} << QStringList{"87 ms"};
        QTest::newRow("speed-test big number")
            << Build([](const AppLocalizations& m, bool r) {
                   return speedtestui::bigNumber(false, 0, 94.26, m.speedTestUnit(), r);
               })
            << "94.3 Mbps" << QStringList{"94.3", "Mbps"} << QStringList{"94.3", "Mbps"} << QStringList{"94.3 Mbps"};
        QTest::newRow("speed-test big number before a result")
            << Build([](const AppLocalizations& m, bool r) {
                   return speedtestui::bigNumber(false, 0, std::nullopt, m.speedTestUnit(), r);
               })
            << "— Mbps" << QStringList{"—", "Mbps"} << QStringList{"—", "Mbps"} << QStringList{"— Mbps"};
        QTest::newRow("region chip")
            << Build([](const AppLocalizations&, bool r) { return connect::regionDetail("de", "Frankfurt", "sni", r); })
            << "DE · Frankfurt" << QStringList{"DE", "Frankfurt"} << QStringList{"Frankfurt", "DE"}
            << QStringList{"DE", "Frankfurt"};
        QTest::newRow("exit row")
            << Build([](const AppLocalizations&, bool r) { return connect::exitValue("de", "10.0.0.1", r); })
            << "de · 10.0.0.1" << QStringList{"de", "10.0.0.1"} << QStringList{"de", "10.0.0.1"}
            << QStringList{"de · 10.0.0.1"};
        // The day after a Persian word: its digits in their own order, not
        // "17-12-2026".
        QTest::newRow("payment row: the provider as sent")
            << Build([](const AppLocalizations& m, bool) {
                   return subscription::paymentDetail("paypal", QDateTime(QDate(2026, 3, 7), QTime(12, 0)), m);
               })
            << "paypal · 2026-03-07" << QStringList{"paypal", "2026", "03", "07"}
            << QStringList{"2026", "03", "07", "paypal"} << QStringList{"paypal", "2026-03-07"};
        QTest::newRow("status strip while connecting")
            << Build([](const AppLocalizations& m, bool) {
                   return strip::lookOf(TunnelState::Connecting, std::nullopt, "de-1.example", m).text;
               })
            << e.connecting() + " · de-1.example" << QStringList{e.connecting(), "de-1.example"}
            << QStringList{"de-1.example", plain(f.connecting())} << QStringList{"de-1.example"};
        QTest::newRow("usage row")
            << Build([](const AppLocalizations& m, bool) {
                   return stats::nodeRows({UsageByNode{"n1", "node-1.example", "europe", 1, 1}}, m).value(0).label;
               })
            << "node-1.example · " + e.regionEurope() << QStringList{"node-1.example", e.regionEurope()}
            << QStringList{plain(f.regionEurope()), "node-1.example"} << QStringList{"node-1.example"};
        QTest::newRow("server subtitle")
            << Build([](const AppLocalizations& m, bool) {
                   LocationServer s;
                   s.jurisdiction = "us";
                   return routes::serverSubtitle("Frankfurt", s, "de", m);
               })
            << "Frankfurt · " + e.rtLaw() + " US" << QStringList{"Frankfurt", e.rtLaw(), "US"}
            << QStringList{"US", plain(f.rtLaw()), "Frankfurt"} << QStringList{"Frankfurt", "US"};
        QTest::newRow("session row")
            << Build([](const AppLocalizations& m, bool) {
                   return devices::sessionMeta("10.1.2.3", QDateTime::fromMSecsSinceEpoch(kNow - 3 * 3600'000),
                                               std::nullopt, kNow, m);
               })
            << "10.1.2.3 · " + humanDelta(threeHoursAgo, kNow, e)
            << QStringList{"10.1.2.3", humanDelta(threeHoursAgo, kNow, e)}
            << QStringList{plain(humanDelta(threeHoursAgo, kNow, f)), "10.1.2.3"} << QStringList{"10.1.2.3"};
        QTest::newRow("ticket heading")
            << Build([](const AppLocalizations& m, bool) {
                   SupportTicketSummary t;
                   t.number = 7;
                   t.subject = "[Billing] Charged twice";
                   return support::threadHeading(t, m);
               })
            << "#7 — [Billing] Charged twice" << QStringList{"#7", "[Billing] Charged twice"}
            << QStringList{"[Billing] Charged twice", "#7"} << QStringList{"#7", "[Billing] Charged twice"};
        QTest::newRow("sign-in methods")
            << Build([](const AppLocalizations& m, bool) {
                   MeResponse me;
                   me.hasPassword = true;
                   me.oauthProvider = "google";
                   return account::summariseMethods(me, m);
               })
            << e.accLinkedMethods("email, Google") << QStringList{"email", "Google"} << QStringList{"Google", "email"}
            << QStringList{"email", "Google"};
    }
    void valuesKeepTheirPlace()
    {
        QFETCH(Build, build);
        QFETCH(QString, english);
        QFETCH(QStringList, leftToRight);
        QFETCH(QStringList, rightToLeft);
        QFETCH(QStringList, isolated);

        const QString inEnglish = build(en->messages(), false);
        QCOMPARE(inEnglish, english);
        QCOMPARE(bidi::withoutMarks(inEnglish), inEnglish);
        QCOMPARE(visualOrder(inEnglish, leftToRight), leftToRight);

        const QString inPersian = build(fa->messages(), true);
        for (const QString& v : isolated)
            QVERIFY2(inPersian.contains(bidi::isolate(v)), qPrintable(v + " is not isolated in: " + plain(inPersian)));
        QCOMPARE(visualOrder(inPersian, rightToLeft), rightToLeft);
    }

    // The speed-test result's figures: in Persian each number stands with its
    // unit to the left of its label, on both lines.
    void speedTestFigures()
    {
        SpeedTestSample s;
        s.downloadMbps = 12.34;
        s.uploadMbps = 4.5;
        s.latencyMs = 38;
        s.jitterMs = 1.24;
        QCOMPARE(speedtestui::summaryLine(s, en->messages()),
                 QStringLiteral("Download: 12.3 Mbps\nUpload: 4.5 Mbps   Latency: 38ms   Jitter: 1.2ms"));
        const AppLocalizations& m = fa->messages();
        const QString line = speedtestui::summaryLine(s, m);
        QVERIFY(line.contains(bidi::isolate("12.3 Mbps")));
        QVERIFY(line.contains(bidi::isolate("38ms")));
        QCOMPARE(visualOrder(line, {"12.3", "Mbps", plain(m.speedTestDownload())}),
                 QStringList({"12.3", "Mbps", plain(m.speedTestDownload())}));
        QCOMPARE(visualOrder(line, {"38", "ms", plain(m.speedTestLatency()), plain(m.speedTestUpload())}),
                 QStringList({"38", "ms", plain(m.speedTestLatency()), plain(m.speedTestUpload())}));
    }

    // Every value helper: English untouched, Persian values isolated once.
    void helpers()
    {
        QCOMPARE(bidi::value("1.2 GB", false), QStringLiteral("1.2 GB"));
        QCOMPARE(bidi::value("1.2 GB", true), bidi::isolate("1.2 GB"));
        QCOMPARE(bidi::value(QString(), true), QString());
        // A right-to-left paragraph stays one as a value; a unit from the
        // catalogue takes the direction of its letters.
        QCOMPARE(bidi::value(bidi::rightToLeftParagraph("GB"), true),
                 bidi::kRightToLeftIsolate + QStringLiteral("GB") + bidi::kPopDirectionalIsolate);
        QCOMPARE(bidi::quantity("12", bidi::rightToLeftParagraph("ms"), true), bidi::isolate("12 ms"));
        QCOMPARE(bidi::joined({"a", "", "b"}, " · ", false), QStringLiteral("a · b"));
        QCOMPARE(bidi::joined({"a", "", "b"}, " · ", true),
                 bidi::rightToLeftParagraph(bidi::isolate("a") + " · " + bidi::isolate("b")));
        QCOMPARE(bidi::joined({}, " · ", true), QString());
    }
};

QTEST_MAIN(ValueDirectionTest)
#include "ValueDirectionTest.moc"
