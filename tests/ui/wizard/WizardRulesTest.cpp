// The setup wizard's rules as tables.

#include "ui/screens/wizard/WizardRules.h"

#include <QTest>

using namespace tarvex;
using namespace tarvex::wizard;

// Checks the wizard's rules as plain functions, with no view-model, engine or preference file. An
// Answers value goes into writePlan, which gives the ordered list of settings to store, and into
// summary, which gives the rows to show; the DNS checks cover the presets, their order on screen
// and their labels. The metatype declarations let both types serve as test data columns.
Q_DECLARE_METATYPE(tarvex::wizard::Answers)
Q_DECLARE_METATYPE(QList<tarvex::wizard::Write>)

namespace {
Write w(Setting s, QVariant v) { return {s, std::move(v)}; }
} // namespace

class WizardRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plan_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QList<Write>>("plan");
        // Closes every expected plan, even the one with no answers.
        const Write seen = w(Setting::WizardSeen, true);
        QTest::newRow("nothing answered") << Answers{} << QList<Write>{seen};
        QTest::newRow("restrictive region") << Answers{.region = true}
            << QList<Write>{w(Setting::SystemKillSwitch, true), w(Setting::DisableIPv6, true), seen};
        // A false answer differs from an unset one: it writes the system kill switch as false, but
        // puts no DisableIPv6 entry in the plan, so that setting is left alone.
        QTest::newRow("anywhere else leaves IPv6") << Answers{.region = false}
            << QList<Write>{w(Setting::SystemKillSwitch, false), seen};
        // The fields are given by position: region, Wi-Fi, autostart, DNS, auto-connect. A true
        // region yields two writes, so five answers make six, and the seen mark is the seventh.
        QTest::newRow("everything, in question order")
            << Answers{true, false, true, QStringLiteral("9.9.9.9:53"), false}
            << QList<Write>{w(Setting::SystemKillSwitch, true), w(Setting::DisableIPv6, true), w(Setting::KillSwitch, false),
                            w(Setting::Autostart, true), w(Setting::DnsUpstream, QStringLiteral("9.9.9.9:53")),
                            w(Setting::AutoConnect, false), seen};
    }
    void plan()
    {
        QFETCH(Answers, answers);
        QFETCH(QList<Write>, plan);
        // Lists compare element by element, so a changed order fails as well as a changed value.
        QCOMPARE(writePlan(answers), plan);
    }

    void answeredAndSummary()
    {
        const Answers a{.wifi = false, .dns = QStringLiteral("1.2.3.4:53")};
        // Being answered means having a value: Wi-Fi set to false counts, the unset region does
        // not. Questions are steps 0 to 4, so step 5 has none to answer.
        QCOMPARE(stepAnswered(a, 0), false);
        QCOMPARE(stepAnswered(a, 1), true);
        QCOMPARE(stepAnswered(a, 3), true);
        QCOMPARE(stepAnswered(a, 5), false);
        // Unanswered questions get no row. An upstream outside the presets has no label key, so
        // its address is shown as text in the last field.
        QCOMPARE(summary(a), (QList<SummaryRow>{
                                 {QStringLiteral("wifi"), TARVEX_MESSAGE(wizardWifiTitle), TARVEX_MESSAGE(wizardWifiNo), {}},
                                 {QStringLiteral("dns"), TARVEX_MESSAGE(wizardDnsTitle), {}, QStringLiteral("1.2.3.4:53")},
                             }));
        QVERIFY(summary({}).isEmpty());
    }

    void dns()
    {
        QStringList upstreams;
        for (const DnsPreset& p : dnsPresets())
            upstreams << p.key + QLatin1Char('=') + p.upstream;
        QCOMPARE(upstreams, (QStringList{"cloudflare=1.1.1.1:53", "google=8.8.8.8:53", "quad9=9.9.9.9:53",
                                         "adguard=94.140.14.14:53"}));
        QStringList offered;
        for (const Choice& c : choicesOf(3))
            offered << c.labelKey.name() + QLatin1Char('=') + c.value.toString();
        // The wizard offers the same four upstreams in its own order, with Quad9 second and Google
        // last.
        QCOMPARE(offered, (QStringList{"wizardDnsCloudflare=1.1.1.1:53", "wizardDnsQuad9=9.9.9.9:53",
                                       "wizardDnsAdguard=94.140.14.14:53", "wizardDnsGoogle=8.8.8.8:53"}));
        QCOMPARE(dnsLabelKey(QStringLiteral("94.140.14.14:53")), QStringLiteral("wizardDnsAdguard"));
        // The lookup needs the whole upstream, port included; without ":53" the result is an empty
        // key.
        QCOMPARE(dnsLabelKey(QStringLiteral("9.9.9.9")), QString());
    }
};

QTEST_GUILESS_MAIN(WizardRulesTest)
#include "WizardRulesTest.moc"
