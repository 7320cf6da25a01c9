/*
 * Checks how the policy's value types are read from JSON and written back, without a provider or
 * an account. PolicyStatus::fromText turns a bad reply into a status whose reason is
 * "parse_error", while PersonalRule::fromOverlay throws JsonError. Lenient and strict cases stand
 * side by side in the tables, because callers depend on which bad input is skipped and which is
 * refused.
 */
#include "routing/PersonalRule.h"
#include "routing/PolicyStatus.h"

#include <QTest>

using namespace tarvex;

namespace {
// Writes the action out even for bypass, so the tables can show where the default was filled in.
QString rulesText(const QList<PersonalRule>& rules)
{
    QStringList out;
    for (const PersonalRule& r : rules)
        out << r.domain + "=" + r.action;
    return out.join(',');
}
} // namespace

class PolicyValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAFullStatus()
    {
        const auto s = PolicyStatus::fromText(R"({"active":true,"reason":"ok","bundle_rev":41.9,"active_rule_count":7,
            "categories":[{"code":"ads","name":"Ads","description":"Trackers","default_action":"block",
                           "server_enabled":true,"user_override":false,"action_override":"bypass","rule_count":3},
                          {"code":"media"}]})");
        QVERIFY(s.active);
        QCOMPARE(s.reason, "ok");
        // The fraction is cut off: 41.9 reads as 41.
        QCOMPARE(s.bundleRev, 41);
        QCOMPARE(s.activeRuleCount, 7);
        QCOMPARE(s.categories.size(), 2);
        const PolicyCategory& ads = s.categories[0];
        QCOMPARE(ads.code, "ads");
        QCOMPARE(ads.name, "Ads");
        QCOMPARE(ads.description, "Trackers");
        QCOMPARE(ads.defaultAction, "block");
        QVERIFY(ads.serverEnabled);
        // An override of false is a choice by the user and has to stay distinct from no override,
        // which the second category shows.
        QCOMPARE(ads.userOverride, std::optional<bool>(false));
        QCOMPARE(ads.actionOverride, "bypass");
        // Absent keys take their defaults; no user_override means none.
        PolicyCategory media;
        media.code = "media";
        // Compares the whole value, so a default that differs in any compared field fails here.
        QCOMPARE(s.categories[1], media);
        QCOMPARE(s.categories[1].defaultAction, "tunnel");
        QVERIFY(!s.categories[1].userOverride.has_value());
    }

    void statusDefaultsAndFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parseError");
        QTest::newRow("empty object") << "{}" << false;
        QTest::newRow("nulls read as absent") << R"({"active":null,"categories":null})" << false;
        QTest::newRow("negative fraction cut") << R"({"bundle_rev":-2.5})" << false;
        QTest::newRow("not JSON") << "{" << true;
        QTest::newRow("empty reply") << "" << true;
        QTest::newRow("a list") << "[]" << true;
        // One value of a wrong type spoils the whole reply; no partly filled status comes back.
        QTest::newRow("active as text") << R"({"active":"yes"})" << true;
        QTest::newRow("bundle_rev as text") << R"({"bundle_rev":"3"})" << true;
        // The counts are stricter than bundle_rev: even 2.0 is refused, although bundle_rev
        // accepts 41.9.
        QTest::newRow("active_rule_count decimal") << R"({"active_rule_count":2.0})" << true;
        QTest::newRow("categories not a list") << R"({"categories":{}})" << true;
        QTest::newRow("category not an object") << R"({"categories":["ads"]})" << true;
        QTest::newRow("rule_count decimal") << R"({"categories":[{"code":"a","rule_count":1.5}]})" << true;
        QTest::newRow("user_override as text") << R"({"categories":[{"user_override":"on"}]})" << true;
    }
    void statusDefaultsAndFailures()
    {
        QFETCH(QString, text);
        QFETCH(bool, parseError);
        const auto s = PolicyStatus::fromText(text);
        QCOMPARE(s.reason, parseError ? "parse_error" : "");
        QVERIFY(!s.active);
        QVERIFY(s.categories.isEmpty());
        // Cut towards zero, so -2.5 gives -2 and not -3. The other rows leave the revision at 0.
        QCOMPARE(s.bundleRev, text.contains("-2.5") ? -2 : 0);
    }

    void readsOverlayItems_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("rules");
        QTest::newRow("empty") << "[]" << "";
        QTest::newRow("order and actions kept")
            << R"([{"type":"domain_suffix","value":"b.com","action":"block"},{"value":"a.com","action":"bypass"}])"
            << "b.com=block,a.com=bypass";
        QTest::newRow("action defaults to bypass") << R"([{"value":"a.com"}])" << "a.com=bypass";
        // Reading an overlay keeps the case, whereas PolicyProvider::addPersonalRule lower-cases
        // what the user types.
        QTest::newRow("value trimmed, case kept") << R"([{"value":"  A.com "}])" << "A.com=bypass";
        // An item without a value counts as blank, so a lone action makes no rule.
        QTest::newRow("blank values dropped") << R"([{"value":"   "},{"action":"block"},{"value":"x.com"}])"
                                              << "x.com=bypass";
        QTest::newRow("non-objects skipped") << R"([1,"a.com",null,[],{"value":"y.com"}])" << "y.com=bypass";
        QTest::newRow("type not looked at") << R"([{"type":"cidr","value":"10.0.0.0/8"}])" << "10.0.0.0/8=bypass";
    }
    void readsOverlayItems()
    {
        QFETCH(QString, items);
        QFETCH(QString, rules);
        QCOMPARE(rulesText(PersonalRule::fromOverlay(json::parse(items))), rules);
    }

    void overlayThatDoesNotReadThrows_data()
    {
        QTest::addColumn<QString>("items");
        QTest::newRow("not a list") << R"({"value":"a.com"})";
        // An item that is no object is skipped, but an object with a value or action of the wrong
        // type fails the whole list. PolicyProvider can then report Failed instead of working with
        // half the rules.
        QTest::newRow("value not a text") << R"([{"value":5}])";
        QTest::newRow("action not a text") << R"([{"value":"a.com","action":true}])";
    }
    void overlayThatDoesNotReadThrows()
    {
        QFETCH(QString, items);
        QVERIFY_THROWS_EXCEPTION(JsonError, PersonalRule::fromOverlay(json::parse(items)));
    }

    void writesBothFormsInOrder()
    {
        const PersonalRule r{"a.com", "block"};
        // Compared as text, so the order of the keys is checked too. The local form has domain and
        // action, and the overlay form puts the type domain_suffix in front.
        QCOMPARE(json::writeQ(r.toLocalJson()), R"({"domain":"a.com","action":"block"})");
        QCOMPARE(json::writeQ(PersonalRule::toOverlay({r, PersonalRule{"b.com"}})),
                 R"([{"type":"domain_suffix","value":"a.com","action":"block"},)"
                 R"({"type":"domain_suffix","value":"b.com","action":"bypass"}])");
        QCOMPARE(PersonalRule::fromLocalJson(json::parse(R"({"action":"block","domain":"a.com"})")), r);
        // An empty object reads as an empty domain with the default action. Nothing is thrown.
        QCOMPARE(PersonalRule::fromLocalJson(json::parse("{}")), PersonalRule{""});
    }
};

QTEST_GUILESS_MAIN(PolicyValuesTest)
#include "PolicyValuesTest.moc"
