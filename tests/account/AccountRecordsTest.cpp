// The reply records of the account endpoints: defaults, strict types, the
// subscription choice and the list rules.

#include "backend/AccountRecords.h"
#include "backend/BackendErrors.h"

#include <QTest>

using namespace tarvex;

namespace {

// A row's reply as its text: a JSON value cannot be a test column, since its
// conversions to anything make Qt's debug printer of the type ambiguous.
QByteArray text(const Json& value)
{
    // The row keeps the serialised bytes and subscriptionChoice parses them again, so choose()
    // sees the same structure that was built here.
    return QByteArray::fromStdString(value.dump());
}

// The data columns hold this as an int, which Qt can store and print without the enum being
// registered as a metatype.
enum class Outcome { Parses, TypeFails, FormatFails };

// Runs the parse and turns its two expected exceptions into a value a row can name. Any other
// exception passes through and fails the case instead of being counted as an outcome. When the
// parse throws, a variable the lambda would have assigned keeps its earlier value, which listRules
// and sessionCurrentFlag rely on.
template<typename F>
Outcome outcomeOf(F&& parse)
{
    try {
        parse();
        return Outcome::Parses;
    } catch (const TypeFailure&) {
        return Outcome::TypeFails;
    } catch (const FormatFailure&) {
        return Outcome::FormatFails;
    }
}

// The id is built from the status and the start, so sub("active", "2024-01-01T00:00:00Z") gets
// "s-active2024-01-01T00:00:00Z". The expected ids in the rows are spelled the same way, and the
// end is the same for all.
Json sub(const char* status, const char* startAt)
{
    return Json{{"id", std::string("s-") + status + startAt}, {"status", status}, {"start_at", startAt},
                {"end_at", "2030-01-01T00:00:00Z"}};
}

} // namespace

// The cases keep two kinds of failure apart. A missing required key or a value of the wrong JSON
// type is a TypeFailure, while a text that should be a time but cannot be read as one is a
// FormatFailure. Which keys are required, which have defaults and which forgive a bad time differs
// from record to record, and the rows pin that down.
class AccountRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void meDefaults()
    {
        // The account id is the one key given, so every other value checked here is a default. The
        // plan falls back to "free" with no trial, which is why the access already counts as
        // lapsed.
        const MeResponse me = MeResponse::fromJson(json::parse(R"({"account_id":"a1"})"));
        QCOMPARE(me.accountId, QString("a1"));
        QCOMPARE(me.accountNumber, QString());
        QVERIFY(!me.hasPassphrase && !me.hasPassword && !me.emailVerified && !me.isTrial);
        QCOMPARE(me.plan, QString("free"));
        QCOMPARE(me.deviceCount, 0);
        QVERIFY(!me.trialEndsAt);
        QCOMPARE(me.trialDaysLeft, 0);
        QVERIFY(me.accessLapsed());
    }

    void meTypes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("daysLeft");
        // 2.0 is refused although its value is whole: an integer key accepts only a JSON integer.
        // The next rows show the other kind, a number key, which accepts a fraction and cuts it,
        // so 2.9 gives 2.
        QTest::newRow("fraction in an integer key") << R"({"account_id":"a","device_count":2.0})" << int(Outcome::TypeFails) << 0LL;
        QTest::newRow("fraction in a number key") << R"({"account_id":"a","trial_days_left":2.9})" << int(Outcome::Parses) << 2LL;
        // Cutting toward zero gives -2; rounding down would give -3.
        QTest::newRow("negative fraction cut toward zero") << R"({"account_id":"a","trial_days_left":-2.9})" << int(Outcome::Parses) << -2LL;
        QTest::newRow("no account id") << R"({"email":"x@y"})" << int(Outcome::TypeFails) << 0LL;
        QTest::newRow("null account id") << R"({"account_id":null})" << int(Outcome::TypeFails) << 0LL;
        QTest::newRow("text in a boolean key") << R"({"account_id":"a","is_trial":"yes"})" << int(Outcome::TypeFails) << 0LL;
        // A lenient time forgives a text it cannot read, and parsing goes on. It does not forgive
        // another JSON type, as the row with the number 5 shows.
        QTest::newRow("malformed lenient time") << R"({"account_id":"a","trial_ends_at":"soon"})" << int(Outcome::Parses) << 0LL;
        QTest::newRow("number in a lenient time") << R"({"account_id":"a","trial_ends_at":5})" << int(Outcome::TypeFails) << 0LL;
    }
    void meTypes()
    {
        QFETCH(QString, body);
        QFETCH(int, outcome);
        QFETCH(qint64, daysLeft);
        MeResponse me;
        QCOMPARE(int(outcomeOf([&] { me = MeResponse::fromJson(json::parse(body)); })), outcome);
        // The days are compared only for rows that parse, so the 0 in the failing rows is a mere
        // filler.
        if (outcome == int(Outcome::Parses))
            QCOMPARE(me.trialDaysLeft, daysLeft);
    }

    void accessLapsed_data()
    {
        // Access has lapsed when the plan is "free" or empty and no trial is running. A trial
        // lifts this even on the free plan.
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("trial");
        QTest::addColumn<bool>("lapsed");
        QTest::newRow("free") << "free" << false << true;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("free in a trial") << "free" << true << false;
        QTest::newRow("paid") << "pro" << false << false;
    }
    void accessLapsed()
    {
        QFETCH(QString, plan);
        QFETCH(bool, trial);
        QFETCH(bool, lapsed);
        // The record is filled by hand, so this checks the rule alone, without the defaults that
        // fromJson applies.
        MeResponse me;
        me.plan = plan;
        me.isTrial = trial;
        QCOMPARE(me.accessLapsed(), lapsed);
    }

    void subscriptionChoice_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("chosen");  // id, or empty for none
        // The status ranks first and the start only decides between equals: the active one from
        // January wins over the expired one from March.
        QTest::newRow("active before a later expired")
            << text(Json{{"subscriptions", {sub("expired", "2024-03-01T00:00:00Z"), sub("active", "2024-01-01T00:00:00Z")}}})
            << "s-active2024-01-01T00:00:00Z";
        QTest::newRow("two active: the later start")
            << text(Json{{"subscriptions", {sub("active", "2024-01-01T00:00:00Z"), sub("active", "2024-02-01T00:00:00Z")}}})
            << "s-active2024-02-01T00:00:00Z";
        // The unknown status has the later start, May against January, and still loses, so a
        // status the client does not know cannot hide a known one.
        QTest::newRow("unknown status ranks after expired")
            << text(Json{{"subscriptions", {sub("paused", "2024-05-01T00:00:00Z"), sub("expired", "2024-01-01T00:00:00Z")}}})
            << "s-expired2024-01-01T00:00:00Z";
        // The starts run against the ranks, with May for cancelled, April for past_due and January
        // for trialing. Choosing by the latest start would pick the wrong one, and so would taking
        // the first in the list.
        QTest::newRow("trialing before past_due before cancelled")
            << text(Json{{"subscriptions", {sub("cancelled", "2024-05-01T00:00:00Z"), sub("past_due", "2024-04-01T00:00:00Z"),
                                            sub("trialing", "2024-01-01T00:00:00Z")}}})
            << "s-trialing2024-01-01T00:00:00Z";
        QTest::newRow("missing") << text(Json::object()) << "";
        // Here a wrong type means no subscription and not a failure, unlike recordList, which
        // throws for a value that is not a list.
        QTest::newRow("not a list") << text(Json{{"subscriptions", "none"}}) << "";
        QTest::newRow("empty") << text(Json{{"subscriptions", Json::array()}}) << "";
        // Json takes {1, "x"} as an array, since its elements are not key and value pairs. Both
        // elements are skipped, which leaves nothing to choose from.
        QTest::newRow("only non-objects") << text(Json{{"subscriptions", {1, "x"}}}) << "";
    }
    void subscriptionChoice()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, chosen);
        const auto result = SubscriptionInfo::choose(Json::parse(reply.toStdString()));
        if (chosen.isEmpty()) {
            QVERIFY(!result);
            return;
        }
        // Converted to UTC, the start prints with a trailing "Z", so "s-", the status and the
        // start together give back the id that sub() made, for example
        // "s-active2024-01-01T00:00:00Z".
        QVERIFY(result);
        // The id is not kept: identify the element by its start and status.
        QCOMPARE("s-" + result->status + result->startAt.toUTC().toString(Qt::ISODate), chosen);
    }

    void subscriptionFailures()
    {
        // The expired entry would lose to the active one anyway, yet its unreadable start fails
        // the whole choice. Objects in the list are therefore not skipped for being malformed, as
        // non-objects are.
        Json bad = Json{{"subscriptions", {sub("active", "2024-01-01T00:00:00Z"), sub("expired", "March")}}};
        QCOMPARE(int(outcomeOf([&] { SubscriptionInfo::choose(bad); })), int(Outcome::FormatFails));
        // The id is required even though the record does not keep it.
        Json noId = sub("active", "2024-01-01T00:00:00Z");
        noId.erase("id");
        QCOMPARE(int(outcomeOf([&] { SubscriptionInfo::fromJson(noId); })), int(Outcome::TypeFails));
        // Without a status the record says "unknown", and without a cycle length it says one
        // month. The id and both times are given because this checks only the two defaults.
        const SubscriptionInfo defaults = SubscriptionInfo::fromJson(
            Json{{"id", "x"}, {"start_at", "2024-01-01T00:00:00Z"}, {"end_at", "2024-02-01T00:00:00Z"}});
        QCOMPARE(defaults.status, QString("unknown"));
        QCOMPARE(defaults.cycleMonths, 1);
    }

    void listRules_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("count");
        // A missing list and a null one both count as empty, but any other type that is not an
        // array fails, even an empty object.
        QTest::newRow("missing list") << R"({})" << int(Outcome::Parses) << 0;
        QTest::newRow("null list") << R"({"devices":null})" << int(Outcome::Parses) << 0;
        QTest::newRow("not a list") << R"({"devices":{}})" << int(Outcome::TypeFails) << 0;
        // A list of this kind is all or nothing: the valid first device is lost along with the bad
        // element. The subscriptions and the invited list skip non-objects instead.
        QTest::newRow("non-object element")
            << R"({"devices":[{"id":"d","last_seen":"2024-01-01T00:00:00Z","created_at":"2024-01-01T00:00:00Z"},3]})"
            << int(Outcome::TypeFails) << 0;
        QTest::newRow("one bad last_seen fails all")
            << R"({"devices":[{"id":"d","last_seen":"2024-01-01T00:00:00Z","created_at":"2024-01-01T00:00:00Z"},
                              {"id":"e","last_seen":"yesterday","created_at":"2024-01-01T00:00:00Z"}]})"
            << int(Outcome::FormatFails) << 0;
        QTest::newRow("created_at required")
            << R"({"devices":[{"id":"d","last_seen":"2024-01-01T00:00:00Z"}]})" << int(Outcome::TypeFails) << 0;
        // The second device shows what a time may look like: an offset such as +02:00 and a date
        // without a time of day are both accepted. The first has no name, so that key is optional.
        QTest::newRow("two devices")
            << R"({"devices":[{"id":"d","last_seen":"2024-01-01T00:00:00Z","created_at":"2024-01-01T00:00:00Z"},
                              {"id":"e","name":"E","last_seen":"2024-01-02T10:00:00+02:00","created_at":"2024-01-01"}]})"
            << int(Outcome::Parses) << 2;
    }
    void listRules()
    {
        QFETCH(QString, body);
        QFETCH(int, outcome);
        QFETCH(int, count);
        // The list is assigned only if the parse succeeds, so a failing row leaves it empty and
        // its count of 0 holds.
        QList<TunnelDevice> devices;
        QCOMPARE(int(outcomeOf([&] { devices = recordList<TunnelDevice>(json::parse(body), "devices"); })), outcome);
        QCOMPARE(devices.size(), count);
    }

    void usage()
    {
        // The total is cut from 10.7 to 10, and the second point, which has no bytes, counts as 0.
        // An absent quota reads as -1, which keeps it distinct from a quota of 0.
        const UsageReport report = UsageReport::fromJson(
            json::parse(R"({"total_bytes":10.7,"series":[{"ts":"2024-01-01T00:00:00Z","bytes":4},{"ts":"2024-01-02T00:00:00Z"}]})"));
        QCOMPARE(report.period, QString("7d"));
        QCOMPARE(report.quotaRemaining, -1);
        QCOMPARE(report.totalBytes, 10);
        QCOMPARE(report.series.size(), 2);
        QCOMPARE(report.series[0].bytes, 4);
        QCOMPARE(report.series[1].bytes, 0);

        // The empty report takes the period it is asked for instead of the default "7d" and has
        // the same -1 for the quota as a reply without one.
        const UsageReport empty = UsageReport::empty("30d");
        QCOMPARE(empty.period, QString("30d"));
        QCOMPARE(empty.quotaRemaining, -1);
        QVERIFY(empty.series.isEmpty() && empty.plan.isEmpty() && empty.totalBytes == 0);
    }

    void usageRowLastSeen_data()
    {
        // The column holds raw JSON and not the bare value, so the quotes are part of it: the
        // first row is an empty JSON text, the second the literal null.
        QTest::addColumn<QString>("lastSeen");
        QTest::addColumn<int>("outcome");
        QTest::newRow("empty") << R"("")" << int(Outcome::Parses);
        QTest::newRow("null") << "null" << int(Outcome::Parses);
        QTest::newRow("a time") << R"("2024-01-01T00:00:00Z")" << int(Outcome::Parses);
        QTest::newRow("not a time") << R"("last week")" << int(Outcome::FormatFails);
        QTest::newRow("not a text") << "12" << int(Outcome::TypeFails);
    }
    void usageRowLastSeen()
    {
        QFETCH(QString, lastSeen);
        QFETCH(int, outcome);
        // The first element has no last_seen at all, so every row also covers the absent key.
        // Absent, null and empty all pass, but any other text must be a readable time, unlike the
        // lenient trial end in meTypes.
        const QString body = R"({"rows":[{"node_id":"n","bytes_up":1},{"node_id":"m","last_seen":)" + lastSeen + "}]}";
        QCOMPARE(int(outcomeOf([&] { recordList<UsageByNode>(json::parse(body), "rows"); })), outcome);
    }

    void referralsSkipNonObjects()
    {
        // The text "x" and the number 3 are dropped, leaving one invitation. Its unreadable date
        // is left unset without failing the record, and the reward is cut from 7.5 to 7.
        const ReferralsInfo info = ReferralsInfo::fromJson(json::parse(
            R"({"referral_code":"R1","invited":[{"email":"a@b","created_at":"bad","reward_amount":7.5},"x",3],"invited_count":1})"));
        QCOMPARE(info.referralCode, QString("R1"));
        QCOMPARE(info.invited.size(), 1);
        QVERIFY(!info.invited[0].createdAt);
        QCOMPARE(info.invited[0].rewardAmount, 7);
        QCOMPARE(info.invitedCount, 1);
    }

    // The backend may say which session is the caller's; when it does not,
    // no session is.
    void sessionCurrentFlag_data()
    {
        QTest::addColumn<QString>("flag");  // the member as it stands in the object; empty: absent
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("current");
        QTest::newRow("absent") << "" << int(Outcome::Parses) << false;
        QTest::newRow("null") << R"("current":null)" << int(Outcome::Parses) << false;
        QTest::newRow("true") << R"("current":true)" << int(Outcome::Parses) << true;
        QTest::newRow("false") << R"("current":false)" << int(Outcome::Parses) << false;
        QTest::newRow("a text") << R"("current":"yes")" << int(Outcome::TypeFails) << false;
    }
    void sessionCurrentFlag()
    {
        QFETCH(QString, flag);
        QFETCH(int, outcome);
        QFETCH(bool, current);
        // The object is left open on purpose, so that the flag can be added after a comma as it
        // stands and the brace closed last. An empty flag adds no comma, which would make the JSON
        // invalid.
        QString body = QStringLiteral(R"({"id":"s1","created_at":"2024-01-01T00:00:00Z","expires_at":"2024-02-01T00:00:00Z")");
        if (!flag.isEmpty())
            body += QLatin1Char(',') + flag;
        body += QLatin1Char('}');
        // The flag must default to false: in the row where the parse throws, nothing is assigned
        // and the comparison below reads this initial value.
        DeviceSession session;
        QCOMPARE(int(outcomeOf([&] { session = DeviceSession::fromJson(json::parse(body)); })), outcome);
        QCOMPARE(session.current, current);
    }

    void promoRedemption_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("outcome");
        QTest::newRow("full") << R"({"plan":"pro","benefit_days":30,"benefit_expires_at":"2030-01-01T00:00:00Z"})" << int(Outcome::Parses);
        // An empty expiry passes and a plan may be missing, but the next row shows that a text
        // which is not a time fails, as it does for last_seen in the usage rows.
        QTest::newRow("empty expiry") << R"({"benefit_days":30,"benefit_expires_at":""})" << int(Outcome::Parses);
        QTest::newRow("bad expiry") << R"({"benefit_days":30,"benefit_expires_at":"never"})" << int(Outcome::FormatFails);
        QTest::newRow("plan not a text") << R"({"plan":1})" << int(Outcome::TypeFails);
    }
    void promoRedemption()
    {
        QFETCH(QString, body);
        QFETCH(int, outcome);
        // The parsed record is dropped, since only whether and how the parse fails matters here.
        QCOMPARE(int(outcomeOf([&] { PromoRedemption::fromJson(json::parse(body)); })), outcome);
    }

    void catalogue()
    {
        // One reply goes through all the nested levels, country, city and server, so a break at
        // any of them shows up here. The country's score of 92.6 is cut to 92, not rounded to 93.
        const auto countries = recordList<LocationCountry>(json::parse(R"({"countries":[
            {"code":"DE","region":"europe","node_count":2,"best_score":92.6,"traffic_log_status":"none",
             "cities":[{"name":"Frankfurt","node_count":2,"servers":[
                {"id":"s1","host":"127.0.0.1:1","hostname":"fra1","score":92,"jurisdiction":"DE",
                 "traffic_log_enabled":true,"traffic_log_retention_days":7}]}]}]})"), "countries");
        QCOMPARE(countries.size(), 1);
        QCOMPARE(countries[0].bestScore, 92);
        QCOMPARE(countries[0].cities[0].servers[0].host, QString("127.0.0.1:1"));
        QVERIFY(countries[0].cities[0].servers[0].trafficLogEnabled);
        // Keys read only for their type still fail with another type.
        QCOMPARE(int(outcomeOf([] {
                     recordList<LocationCountry>(json::parse(R"({"countries":[{"code":"DE","region":5}]})"), "countries");
                 })),
                 int(Outcome::TypeFails));
    }
};

QTEST_GUILESS_MAIN(AccountRecordsTest)
#include "AccountRecordsTest.moc"
