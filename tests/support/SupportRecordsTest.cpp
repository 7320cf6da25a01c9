// The plain rules of support, announcements and updates: the readers of the
// replies, the ticket subject, the log tail, the addresses that may be opened,
// the version comparison and when the automatic update check is due.

#include "support/Announcement.h"
#include "support/ExternalUrl.h"
#include "support/LogTail.h"
#include "support/SupportModels.h"
#include "support/UpdateInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tarvex;

// Checks plain functions by table: a _data slot lists inputs with the expected results, and its
// namesake runs once per row. The JSON readers take parsed text and either fill in defaults or
// throw JsonError, and the tables fix which fields are lenient and which are strict. The log tests
// write bytes to a temporary file and read its end back through readLogTail(). The metatype
// declared here lets optional numbers be table columns.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

Json j(const char* text) { return json::parse(text); }

// Opens without text mode, so line breaks reach the disk as given; on Windows, text mode would
// turn LF into CR LF and shift the byte windows tested below. A short write gives false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Counts from 1 and ends the last line with a break too, so expected tails have to chop the final
// one.
QByteArray numberedLines(int count, const char* eol = "\n")
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += "line " + QByteArray::number(i) + eol;
    return out;
}

} // namespace

class SupportRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void subject_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("subject");
        // Nothing is left after trimming, so a fixed text takes the place of the description.
        QTest::newRow("only white space") << int(SupportType::Connection) << QStringLiteral(" \t\n ")
                                          << QStringLiteral("[Connection] support request");
        // Any run of white space, line breaks included, becomes one space, and both ends are
        // trimmed.
        QTest::newRow("runs collapsed") << int(SupportType::Billing) << QStringLiteral("  card\n\n  was   charged\ttwice \r\n")
                                        << QStringLiteral("[Billing] card was charged twice");
        // A no-break space, an em space and a line separator count as white space too; the first
        // two together give a single space.
        QTest::newRow("unicode spaces") << int(SupportType::Other) << QStringLiteral("a\u00A0\u2003b\u2028c")
                                        << QStringLiteral("[Other] a b c");
        // The limit of 80 applies to the description alone. The prefix with the type comes on top
        // of it.
        QTest::newRow("200 characters") << int(SupportType::Other) << QString(200, QLatin1Char('x'))
                                        << QStringLiteral("[Other] ") + QString(80, QLatin1Char('x'));
        QTest::newRow("exactly 80") << int(SupportType::Connection) << QString(80, QLatin1Char('y'))
                                    << QStringLiteral("[Connection] ") + QString(80, QLatin1Char('y'));
        // A character outside the BMP at units 80 and 81 is not cut in half.
        const QString emoji = QStringLiteral("\U0001F600");
        // 79 letters plus the first half of the pair would make 80 units. Half a pair is no valid
        // character, so the cut moves back to 79.
        QTest::newRow("surrogate pair at the cut") << int(SupportType::Connection) << QString(79, QLatin1Char('z')) + emoji + "tail"
                                                   << QStringLiteral("[Connection] ") + QString(79, QLatin1Char('z'));
        // 78 letters plus both halves make exactly 80, so the character stays and "tail" goes.
        QTest::newRow("surrogate pair before the cut") << int(SupportType::Connection) << QString(78, QLatin1Char('z')) + emoji + "tail"
                                                       << QStringLiteral("[Connection] ") + QString(78, QLatin1Char('z')) + emoji;
    }
    void subject()
    {
        QFETCH(int, type);
        QFETCH(QString, description);
        QFETCH(QString, subject);
        QCOMPARE(supportSubjectFor(SupportType(type), description), subject);
    }

    void contextMapKeepsOrderAndDropsEmpty()
    {
        SupportContext c;
        // A context with nothing filled in still names the platform.
        QCOMPARE(json::write(c.toMap()), std::string(R"({"platform":"windows"})"));
        c.plan = QStringLiteral("pro");
        c.email = QString();  // empty: left out
        c.transport = QStringLiteral("tcp");
        c.activeServer = QStringLiteral("1.2.3.4:443");
        c.tunnelState = QStringLiteral("connected");
        c.appVersion = QStringLiteral("tarvex-windows/0.1.19");
        // The keys come in a fixed order, whatever the order of assignment: the plan was set first
        // and is written last.
        QCOMPARE(json::write(c.toMap()),
                 std::string(R"({"app_version":"tarvex-windows/0.1.19","platform":"windows","tunnel_state":"connected",)"
                             R"("active_server":"1.2.3.4:443","transport":"tcp","plan":"pro"})"));
    }

    void unreadCount_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("count");  // -1: the reply fails
        QTest::newRow("absent") << "{}" << 0;
        QTest::newRow("null") << R"({"count":null})" << 0;
        QTest::newRow("integer") << R"({"count":3})" << 3;
        // Decimals are cut, not rounded: 2.9 gives 2.
        QTest::newRow("decimal") << R"({"count":2.9})" << 2;
        // Digits in quotes are refused here, while a ticket's number accepts them: see "number as
        // text" in ticketSummary_data().
        QTest::newRow("text") << R"({"count":"3"})" << -1;
        QTest::newRow("boolean") << R"({"count":true})" << -1;
        QTest::newRow("not an object") << "[1]" << -1;
    }
    void unreadCount()
    {
        QFETCH(QString, reply);
        QFETCH(int, count);
        if (count < 0) {
            QVERIFY_THROWS_EXCEPTION(JsonError, supportUnreadCountFromJson(json::parse(reply)));
            // Has to leave here: the comparison below would parse the same reply again and throw.
            return;
        }
        QCOMPARE(supportUnreadCountFromJson(json::parse(reply)), count);
    }

    void ticketSummary_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasTime");
        QTest::newRow("bare") << "{}" << qint64(0) << "open" << false;
        QTest::newRow("null status") << R"({"status":null,"number":5})" << qint64(5) << "open" << false;
        // The ticket number is read leniently: text with digits is converted, while other text and
        // booleans give 0 instead of failing the ticket.
        QTest::newRow("number as text") << R"({"number":"12"})" << qint64(12) << "open" << false;
        QTest::newRow("number as other text") << R"({"number":"abc"})" << qint64(0) << "open" << false;
        QTest::newRow("decimal number") << R"({"number":7.8})" << qint64(7) << "open" << false;
        // Cut towards zero: -7.8 gives -7, where rounding down would give -8.
        QTest::newRow("negative decimal") << R"({"number":-7.8})" << qint64(-7) << "open" << false;
        QTest::newRow("number as boolean") << R"({"number":true})" << qint64(0) << "open" << false;
        QTest::newRow("empty time") << R"({"updated_at":""})" << qint64(0) << "open" << false;
        // A time that cannot be read is left unset and does not fail the ticket.
        QTest::newRow("time that is no date") << R"({"updated_at":"yesterday"})" << qint64(0) << "open" << false;
        QTest::newRow("time of another kind") << R"({"updated_at":17})" << qint64(0) << "open" << false;
        // "created_at" is a number here, and the ticket is still read: the rule for unreadable
        // times holds for this field as well.
        QTest::newRow("full") << R"({"id":"tk_1","number":1001,"subject":"s","status":"closed","channel":"app",)"
                                 R"("category":"billing","created_at":5,"updated_at":"2026-01-02T03:04:05Z"})"
                              << qint64(1001) << "closed" << true;
    }
    void ticketSummary()
    {
        QFETCH(QString, object);
        QFETCH(qint64, number);
        QFETCH(QString, status);
        QFETCH(bool, hasTime);
        const auto t = SupportTicketSummary::fromJson(json::parse(object));
        QCOMPARE(t.number, number);
        QCOMPARE(t.status, status);
        QCOMPARE(t.updatedAt.has_value(), hasTime);
    }

    // Text fields are strict where number and times are lenient: a value of another kind throws,
    // though a missing one gets a default.
    void ticketOfWrongKindsFails_data()
    {
        QTest::addColumn<QString>("object");
        QTest::newRow("id") << R"({"id":7})";
        QTest::newRow("subject") << R"({"subject":["x"]})";
        QTest::newRow("status") << R"({"status":1})";
        QTest::newRow("channel") << R"({"channel":1})";
        QTest::newRow("category") << R"({"category":{}})";
        QTest::newRow("not an object") << R"("tk_1")";
    }
    void ticketOfWrongKindsFails()
    {
        QFETCH(QString, object);
        QVERIFY_THROWS_EXCEPTION(JsonError, SupportTicketSummary::fromJson(json::parse(object)));
        // One bad ticket fails the whole list.
        const Json list = Json{{"tickets", Json::array({Json::object(), json::parse(object)})}};
        // The empty object in front is a valid ticket, as the "bare" row of ticketSummary_data()
        // shows, so the failure comes from the second entry.
        QVERIFY_THROWS_EXCEPTION(JsonError, supportTicketsFromJson(list));
    }

    void times()
    {
        const auto utc = supportjson::asDate(j(R"("2026-01-02T03:04:05Z")"));
        QVERIFY(utc);
        QCOMPARE(utc->toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        const auto offset = supportjson::asDate(j(R"("2026-01-02T03:04:05+02:00")"));
        QVERIFY(offset);
        // 03:04:05 at two hours ahead of UTC is 01:04:05 in UTC.
        QCOMPARE(offset->toUTC(), QDateTime(QDate(2026, 1, 2), QTime(1, 4, 5), Qt::UTC));
        const auto local = supportjson::asDate(j(R"("2026-01-02T03:04:05.250")"));
        QVERIFY(local);
        // A time without a zone is taken as local. The test compares the clock time and not the
        // UTC value, which would depend on the zone of the machine.
        QCOMPARE(local->timeSpec(), Qt::LocalTime);
        QCOMPARE(local->time(), QTime(3, 4, 5, 250));
    }

    void thread()
    {
        // A reply without ticket and messages still gives a usable thread: an open ticket with
        // number 0 and no messages.
        const auto empty = SupportTicketThread::fromJson(j("{}"));
        QCOMPARE(empty.ticket.id, QString());
        QCOMPARE(empty.ticket.subject, QString());
        QCOMPARE(empty.ticket.number, 0);
        QCOMPARE(empty.ticket.status, QStringLiteral("open"));
        QVERIFY(empty.messages.isEmpty());
        QVERIFY(!empty.isClosed());

        const auto t = SupportTicketThread::fromJson(j(R"({"ticket":{"id":"a","status":"closed"},"messages":[
            {"id":"m1","author_type":"user","body":"hi","created_at":"2026-01-02T03:04:05Z"},
            {"author_type":"system"},
            {"body":"we are on it"}]})"));
        QVERIFY(t.isClosed());
        QCOMPARE(t.messages.size(), 3);
        QVERIFY(t.messages[0].isUser());
        QVERIFY(t.messages[0].createdAt);
        QVERIFY(t.messages[1].isSystem());
        // A message without an author type counts as one from the operator, so it is neither the
        // user's nor the system's.
        QCOMPARE(t.messages[2].authorType, QStringLiteral("operator"));
        QVERIFY(!t.messages[2].isUser() && !t.messages[2].isSystem());
        QVERIFY(!t.messages[2].createdAt);

        // A missing key is fine, but a key holding the wrong kind throws, be it inside a message,
        // for the list or for the ticket.
        QVERIFY_THROWS_EXCEPTION(JsonError, SupportTicketThread::fromJson(j(R"({"messages":[{"id":3}]})")));
        QVERIFY_THROWS_EXCEPTION(JsonError, SupportTicketThread::fromJson(j(R"({"messages":{}})")));
        QVERIFY_THROWS_EXCEPTION(JsonError, SupportTicketThread::fromJson(j(R"({"ticket":[]})")));
    }

    void submissionNumber_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<std::optional<qint64>>("number");
        QTest::newRow("integer") << R"({"id":"tk_1","number":42})" << std::optional<qint64>(42);
        QTest::newRow("decimal") << R"({"number":42.7})" << std::optional<qint64>(42);
        // Text is not converted here, and anything that is not a number gives no value.
        QTest::newRow("text") << R"({"number":"42"})" << std::optional<qint64>();
        QTest::newRow("absent") << R"({"id":"tk_1"})" << std::optional<qint64>();
        // Even a reply that is no object gives an empty result, where supportUnreadCountFromJson()
        // would throw.
        QTest::newRow("not an object") << "[42]" << std::optional<qint64>();
    }
    void submissionNumber()
    {
        QFETCH(QString, reply);
        QFETCH(std::optional<qint64>, number);
        QCOMPARE(supportTicketNumberFromJson(json::parse(reply)), number);
    }

    void announcement()
    {
        // An id is enough. The style falls back to "info", and the announcement can be dismissed
        // unless the reply says otherwise.
        const auto a = Announcement::fromJson(j(R"({"id":"a1"})"));
        QCOMPARE(a.style, QStringLiteral("info"));
        QVERIFY(a.dismissible);
        QVERIFY(!a.hasCta());
        const auto b = Announcement::fromJson(j(R"({"id":"a2","style":"warning","title":"T","body":"B",)"
                                                "\"cta_url\":\"https://example.org/x\",\"cta_label\":\"Go\",\"dismissible\":false,\"locale\":\"ru\"}"));
        QCOMPARE(b.style, QStringLiteral("warning"));
        QVERIFY(!b.dismissible);
        QVERIFY(b.hasCta());
        QCOMPARE(b.ctaLink(), QUrl(QStringLiteral("https://example.org/x")));
        // hasCta() is true although the address may not be opened; ctaLink() is the one that
        // filters and comes back empty. Callers have to check the link before they open it. The
        // raw string needs its own delimiter because the text contains a closing bracket followed
        // by a quote, which would end it early.
        const auto c = Announcement::fromJson(j(R"x({"id":"a3","cta_url":"javascript:alert(1)","cta_label":"Go"})x"));
        QVERIFY(c.hasCta());
        QVERIFY(c.ctaLink().isEmpty());

        // A missing list and an empty list read the same.
        QVERIFY(announcementsFromJson(j("{}")).isEmpty());
        QVERIFY(announcementsFromJson(j(R"({"announcements":[]})")).isEmpty());
        QCOMPARE(announcementsFromJson(j(R"({"announcements":[{"id":"1"},{"id":"2"}]})")).size(), 2);
    }

    // As with tickets, one bad item fails the whole reply, so a caller never gets a partial list.
    void announcementListFails_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("item without id") << R"({"announcements":[{"id":"1"},{"title":"no id"}]})";
        QTest::newRow("id not text") << R"({"announcements":[{"id":1}]})";
        QTest::newRow("dismissible not boolean") << R"({"announcements":[{"id":"1","dismissible":"no"}]})";
        QTest::newRow("locale not text") << R"({"announcements":[{"id":"1","locale":7}]})";
        QTest::newRow("list not a list") << R"({"announcements":{}})";
        QTest::newRow("reply not an object") << "[]";
    }
    void announcementListFails()
    {
        QFETCH(QString, reply);
        QVERIFY_THROWS_EXCEPTION(JsonError, announcementsFromJson(json::parse(reply)));
    }

    void openableUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://tarvex.net/promo?x=1" << true;
        QTest::newRow("http with port") << "http://127.0.0.1:8080/en/download" << true;
        // The scheme is compared without regard to case.
        QTest::newRow("upper-case scheme") << "HTTPS://tarvex.net/" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative path") << "/app/billing" << false;
        // The scheme is fine, but three slashes leave the host empty, and a host is required.
        QTest::newRow("no host") << "https:///path" << false;
        // Without a scheme the whole text is read as a relative path, so it is refused like the
        // row for "/app/billing".
        QTest::newRow("host only, no scheme") << "tarvex.net/download" << false;
        QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "ms-settings:network" << false;
        QTest::newRow("mailto") << "mailto:support@tarvex.net" << false;
        QTest::newRow("not an address") << "https://exa mple.org" << false;
    }
    void openableUrl()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // A refused address comes back as an empty QUrl. The table checks just that, not the
        // content of an accepted one.
        QCOMPARE(!openableExternalUrl(text).isEmpty(), accepted);
    }

    void updateInfo()
    {
        const auto u = UpdateInfo::fromJson(j("{\"platform\":\"windows\",\"version\":\"1.4.2\",\"url\":\"https://x/y\",\"display_name\":\"T\"}"));
        QCOMPARE(u.version, QStringLiteral("1.4.2"));
        QCOMPARE(u.url, QStringLiteral("https://x/y"));
        // A null version reads as an empty string, while a number in its place throws.
        QCOMPARE(UpdateInfo::fromJson(j(R"({"version":null})")).version, QString());
        QVERIFY_THROWS_EXCEPTION(JsonError, UpdateInfo::fromJson(j(R"({"version":1})")));
        // The display name is checked as well: a good version does not save a reply whose name is
        // of another kind.
        QVERIFY_THROWS_EXCEPTION(JsonError, UpdateInfo::fromJson(j(R"({"version":"1","display_name":false})")));
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        // As text "1.2.10" would sort before "1.2.9"; as numbers 10 is greater than 9.
        QTest::newRow("patch by number, not text") << "1.2.10" << "1.2.9" << 1;
        QTest::newRow("missing piece is 0") << "1.2" << "1.2.0" << 0;
        QTest::newRow("pre-release tag dropped") << "1.2.3-beta" << "1.2.3" << 0;
        QTest::newRow("build metadata dropped") << "1.2.3+45" << "1.2.3" << 0;
        QTest::newRow("both dropped") << "1.2.4+b-7" << "1.2.4" << 0;
        // "v1" is not a number and counts as 0, so this compares 0.3.0 with 0.4.0 and the first is
        // older.
        QTest::newRow("leading v reads as 0") << "v1.3.0" << "0.4" << -1;
        QTest::newRow("white space trimmed") << " 2.0.0\n" << "2.0.0" << 0;
        QTest::newRow("fourth piece ignored") << "1.2.3.9" << "1.2.3" << 0;
        QTest::newRow("major decides") << "2.0.0" << "1.99.99" << 1;
        // The minor pieces decide as numbers, 3 against 10.
        QTest::newRow("minor decides") << "1.3.0" << "1.10.0" << -1;
        QTest::newRow("empty") << "" << "0.0.0" << 0;
        // A piece that is no number counts as 0 and leaves the pieces after it in place, so the 5
        // is still compared.
        QTest::newRow("garbage piece") << "1.x.5" << "1.0.5" << 0;
        // The first piece does not fit in 32 bits. The pieces are held as 64-bit numbers, and the
        // result must still have the right sign.
        QTest::newRow("huge pieces keep their order") << "99999999999.0.0" << "1.0.0" << 1;
    }
    void versionComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int r = versions::compare(a, b);
        // Reduces the result to -1, 0 or 1, because compare() may return a larger difference, such
        // as the 3 in versionDifference().
        QCOMPARE((r > 0) - (r < 0), sign);
        QCOMPARE(versions::compare(b, a) < 0, sign > 0);
        // An equal version is not newer, so rows with sign 0 expect false.
        QCOMPARE(versions::isNewer(a, b), sign > 0);
    }

    void versionDifference()
    {
        // The result is the difference of the first pieces that differ: 10 - 7 = 3.
        QCOMPARE(versions::compare(QStringLiteral("1.2.10"), QStringLiteral("1.2.7")), 3);
        // The tag is cut off before the text is split at the dots. Otherwise the dot in "rc.1"
        // would yield a third piece, where the missing one has to read as 0. The extra brackets
        // keep the commas from splitting the macro's arguments.
        QCOMPARE((versions::parts(QStringLiteral("7.8-rc.1+9"))), (std::array<qint64, 3>{7, 8, 0}));
    }

    void checkDue_data()
    {
        // Six hours in milliseconds, 21600000, the same unit as the times.
        constexpr qint64 six = 6 * 3600 * 1000;
        constexpr qint64 now = 1700000000000LL;
        QTest::addColumn<std::optional<qint64>>("last");
        QTest::addColumn<bool>("due");
        QTest::newRow("never checked") << std::optional<qint64>() << true;
        QTest::newRow("5 h 59 min ago") << std::optional<qint64>(now - six + 60000) << false;
        QTest::newRow("1 ms short") << std::optional<qint64>(now - six + 1) << false;
        // The limit itself counts as due; the row above, one millisecond less, does not.
        QTest::newRow("exactly 6 h") << std::optional<qint64>(now - six) << true;
        QTest::newRow("a day ago") << std::optional<qint64>(now - 4 * six) << true;
        QTest::newRow("just now") << std::optional<qint64>(now) << false;
        // A last check in the future, as after the clock was set back, counts as due at once.
        // Otherwise the check would have to wait until the clock had caught up, up to a year in
        // the next row.
        QTest::newRow("1 ms in the future") << std::optional<qint64>(now + 1) << true;
        QTest::newRow("a year in the future") << std::optional<qint64>(now + 365 * 4 * six) << true;
    }
    void checkDue()
    {
        QFETCH(std::optional<qint64>, last);
        QFETCH(bool, due);
        // The time and the period repeat "now" and "six" from checkDue_data(); a change there has
        // to be made here too.
        QCOMPARE(isUpdateCheckDue(last, 1700000000000LL, 6 * 3600 * 1000), due);
    }

    void logLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("tail");
        QTest::newRow("501 lines give 2 to 501") << numberedLines(501) << 500
                                                 << QString::fromLatin1(numberedLines(501).mid(7).chopped(1));
        QTest::newRow("500 lines give all") << numberedLines(500) << 500 << QString::fromLatin1(numberedLines(500).chopped(1));
        QTest::newRow("no final break") << QByteArray("a\nb") << 500 << "a\nb";
        // CR LF, a lone CR and a lone LF each end a line, and the tail joins the lines with LF.
        // The empty line between "c" and "d" is kept.
        QTest::newRow("mixed breaks") << QByteArray("a\r\nb\rc\n\nd\r\n") << 500 << "a\nb\nc\n\nd";
        // Were CR and LF counted as two breaks, the limit of 2 would be used up by empty lines.
        QTest::newRow("CR LF lines counted once") << numberedLines(3, "\r\n") << 2 << "line 2\nline 3";
        // An empty file gives an empty tail, which differs from no tail: logLines() requires a
        // value, while logFailures() expects none for a missing file.
        QTest::newRow("empty file") << QByteArray() << 500 << "";
        QTest::newRow("only a break") << QByteArray("\n") << 500 << "";
        QTest::newRow("UTF-8 text") << QByteArray("привет\n世界\n") << 500 << QStringLiteral("привет\n世界");
    }
    void logLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxLines);
        QFETCH(QString, tail);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvex.log"));
        QVERIFY(writeFile(path, bytes));
        const auto got = readLogTail(path, maxLines);
        QVERIFY(got);
        QCOMPARE(*got, tail);
    }

    // Only the last bytes are read: the line the window cuts is dropped,
    // a line that starts exactly at the window is kept.
    void logWindow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("window");
        QTest::addColumn<QString>("tail");
        // The file has 24 bytes, so a window of 12 starts at offset 12, one byte into "second".
        // What is left of that line is dropped.
        QTest::newRow("cut line dropped") << QByteArray("first line\nsecond\nthird\n") << qint64(12) << "third";
        // One byte more and the window starts at offset 11, right at the "s" of "second". That the
        // line is whole can be told only from the byte before the window.
        QTest::newRow("line at the window kept") << QByteArray("first line\nsecond\nthird\n") << qint64(13) << "second\nthird";
        // 14 bytes in all, so the window starts at offset 5, on the LF of the first break. This LF
        // ends the dropped line and must not appear as an empty line of its own.
        QTest::newRow("window between CR and LF") << QByteArray("aaaa\r\nbb\r\ncc\r\n") << qint64(9) << "bb\ncc";
        // Starts at offset 7, on the second "b", so the rest of that line goes.
        QTest::newRow("window inside a CR LF line") << QByteArray("aaaa\r\nbb\r\ncc\r\n") << qint64(7) << "cc";
        QTest::newRow("window after CR LF") << QByteArray("aaaa\r\nbb\r\ncc\r\n") << qint64(8) << "bb\ncc";
        // A lone CR just before the window ends a line as well, so "bb" is whole and stays.
        QTest::newRow("window after a lone CR") << QByteArray("aaaa\rbb\rcc") << qint64(5) << "bb\ncc";
        // The window holds no line break at all, so everything in it belongs to the cut line and
        // the tail is empty.
        QTest::newRow("window inside one long line") << QByteArray("x\n") + QByteArray(100, 'y') << qint64(50) << "";
        // The window starts inside a two-byte character of the dropped line.
        QTest::newRow("cut inside a character") << QByteArray("жжжж\nok\n") << qint64(6) << "ok";
    }
    void logWindow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, window);
        QFETCH(QString, tail);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvex.log"));
        QVERIFY(writeFile(path, bytes));
        // The limit of 500 lines is far above what the rows contain, so the window alone decides
        // the result.
        const auto got = readLogTail(path, 500, window);
        QVERIFY(got);
        QCOMPARE(*got, tail);
    }

    void logFailures()
    {
        QTemporaryDir dir;
        // A missing file and an empty path give no value and do not throw. LogReadError is for
        // something that exists but cannot be read as a log.
        QCOMPARE(readLogTail(dir.filePath(QStringLiteral("missing.log")), 500), std::nullopt);
        QCOMPARE(readLogTail(QString(), 500), std::nullopt);
        const QString bad = dir.filePath(QStringLiteral("bad.log"));
        // The bytes FF and FE do not occur in UTF-8. The good line before them does not help: the
        // whole read fails. The space after the second escape matters, because the "b" of "broken"
        // would otherwise be read as another hex digit.
        QVERIFY(writeFile(bad, QByteArray("ok\n\xff\xfe broken\n")));
        QVERIFY_THROWS_EXCEPTION(LogReadError, readLogTail(bad, 500));
        // A folder where the file should be cannot be read.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.log")));
        QVERIFY_THROWS_EXCEPTION(LogReadError, readLogTail(dir.filePath(QStringLiteral("folder.log")), 500));
    }
};

QTEST_GUILESS_MAIN(SupportRecordsTest)
#include "SupportRecordsTest.moc"
