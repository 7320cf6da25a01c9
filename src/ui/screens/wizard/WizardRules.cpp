/*
 * Maps the wizard's step numbers to titles, choices, summary rows and settings, without keeping
 * any state beyond constant tables. Steps 0 to 4 mean the same question in each function here, so
 * adding or moving a question means changing them together. A choice's value is what Answers
 * stores and what writePlan() passes on. For DNS that value is the upstream itself, and
 * dnsLabelKey() finds the way back to a label through the preset table.
 */
#include "ui/screens/wizard/WizardRules.h"

namespace tarvex::wizard {

bool stepAnswered(const Answers& a, int step)
{
    // Presence counts, not the value: an answer of false is still an answer.
    switch (step) {
    case 0:
        return a.region.has_value();
    case 1:
        return a.wifi.has_value();
    case 2:
        return a.autostart.has_value();
    case 3:
        return a.dns.has_value();
    case 4:
        return a.autoConnect.has_value();
    default:
        return false;
    }
}

const QList<DnsPreset>& dnsPresets()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // callers.
    static const QList<DnsPreset> presets{
        {QStringLiteral("cloudflare"), QStringLiteral("1.1.1.1:53")},
        {QStringLiteral("google"), QStringLiteral("8.8.8.8:53")},
        {QStringLiteral("quad9"), QStringLiteral("9.9.9.9:53")},
        {QStringLiteral("adguard"), QStringLiteral("94.140.14.14:53")},
    };
    return presets;
}

const QStringList& wizardDnsOrder()
{
    // Each key must also be in dnsPresets() and dnsMessageKey(); otherwise its choice would carry
    // an empty upstream or no label.
    static const QStringList order{QStringLiteral("cloudflare"), QStringLiteral("quad9"), QStringLiteral("adguard"),
                                   QStringLiteral("google")};
    return order;
}

QString dnsUpstreamOf(const QString& key)
{
    for (const DnsPreset& p : dnsPresets()) {
        if (p.key == key)
            return p.upstream;
    }
    // An unknown key gives an empty string. The comparison is exact, including case.
    return {};
}

namespace {

// Gives a null Message for a key without a branch here, which callers can test with isNull().
Message dnsMessageKey(const QString& key)
{
    if (key == QLatin1String("cloudflare"))
        return TARVEX_MESSAGE(wizardDnsCloudflare);
    if (key == QLatin1String("quad9"))
        return TARVEX_MESSAGE(wizardDnsQuad9);
    if (key == QLatin1String("adguard"))
        return TARVEX_MESSAGE(wizardDnsAdguard);
    if (key == QLatin1String("google"))
        return TARVEX_MESSAGE(wizardDnsGoogle);
    return {};
}

Message yesNo(bool value, Message yes, Message no) { return value ? yes : no; }

} // namespace

Message dnsLabelKey(const QString& upstream)
{
    // The whole upstream is compared, port included: the quad9 upstream leads to wizardDnsQuad9,
    // while the same host without its port matches nothing and gives a null Message.
    for (const DnsPreset& p : dnsPresets()) {
        if (p.upstream == upstream)
            return dnsMessageKey(p.key);
    }
    return {};
}

// The reverse of writePlan(): the region answer can write two settings, so both lead back to step
// 0.
int stepOf(Setting setting)
{
    switch (setting) {
    case Setting::SystemKillSwitch:
    case Setting::DisableIPv6:
        return 0;
    case Setting::KillSwitch:
        return 1;
    case Setting::Autostart:
        return 2;
    case Setting::DnsUpstream:
        return 3;
    case Setting::AutoConnect:
        return 4;
    // Written whatever was answered, so no question can be blamed for it.
    case Setting::WizardSeen:
        break;
    }
    return -1;
}

Message titleKey(int step)
{
    // Indexed by step, with the summary page as the sixth entry; the order must follow the step
    // numbers.
    static const Message keys[] = {TARVEX_MESSAGE(wizardRegionTitle), TARVEX_MESSAGE(wizardWifiTitle), TARVEX_MESSAGE(wizardAutostartTitle), TARVEX_MESSAGE(wizardDnsTitle),
                                       TARVEX_MESSAGE(wizardAutoConnectTitle), TARVEX_MESSAGE(wizardDoneTitle)};
    // The bound is kPages, not kQuestions, so step 5 has a title too. Steps such as -1 or 6 give a
    // null Message.
    return step >= 0 && step < kPages ? keys[step] : Message();
}

Message bodyKey(int step)
{
    static const Message keys[] = {TARVEX_MESSAGE(wizardRegionBody), TARVEX_MESSAGE(wizardWifiBody), TARVEX_MESSAGE(wizardAutostartBody), TARVEX_MESSAGE(wizardDnsBody),
                                       TARVEX_MESSAGE(wizardAutoConnectBody), TARVEX_MESSAGE(wizardDoneBody)};
    return step >= 0 && step < kPages ? keys[step] : Message();
}

QList<Choice> choicesOf(int step)
{
    switch (step) {
    case 0:
        // The value carries the answer, so the order of the tiles can change without changing what
        // is stored.
        return {{TARVEX_MESSAGE(wizardRegionRestrictive), TARVEX_MESSAGE(wizardRegionRestrictiveHint), true},
                {TARVEX_MESSAGE(wizardRegionStandard), TARVEX_MESSAGE(wizardRegionStandardHint), false}};
    case 1:
        return {{TARVEX_MESSAGE(wizardWifiYes), {}, true}, {TARVEX_MESSAGE(wizardWifiNo), {}, false}};
    case 2:
        return {{TARVEX_MESSAGE(wizardAutostartYes), {}, true}, {TARVEX_MESSAGE(wizardAutostartNo), {}, false}};
    case 3: {
        QList<Choice> out;
        // The key serves only to look up both parts: quad9 becomes the label wizardDnsQuad9 with
        // that preset's upstream as the value.
        for (const QString& key : wizardDnsOrder())
            out.push_back({dnsMessageKey(key), {}, dnsUpstreamOf(key)});
        return out;
    }
    case 4:
        return {{TARVEX_MESSAGE(wizardAutoConnectYes), {}, true}, {TARVEX_MESSAGE(wizardAutoConnectNo), {}, false}};
    default:
        return {};
    }
}

QList<SummaryRow> summary(const Answers& a)
{
    QList<SummaryRow> out;
    // The tests ask whether there is an answer; yesNo() then picks the same label that the choice
    // had on its page.
    if (a.region)
        out.push_back({QStringLiteral("shield"), titleKey(0), yesNo(*a.region, TARVEX_MESSAGE(wizardRegionRestrictive), TARVEX_MESSAGE(wizardRegionStandard)), {}});
    if (a.wifi)
        out.push_back({QStringLiteral("wifi"), titleKey(1), yesNo(*a.wifi, TARVEX_MESSAGE(wizardWifiYes), TARVEX_MESSAGE(wizardWifiNo)), {}});
    if (a.autostart)
        out.push_back({QStringLiteral("rocket_launch"), titleKey(2), yesNo(*a.autostart, TARVEX_MESSAGE(wizardAutostartYes), TARVEX_MESSAGE(wizardAutostartNo)), {}});
    if (a.dns) {
        const Message label = dnsLabelKey(*a.dns);
        // Exactly one of the two is filled for a non-empty upstream: the label for a preset,
        // otherwise the upstream as plain text.
        out.push_back({QStringLiteral("dns"), titleKey(3), label, label.isNull() ? *a.dns : QString()});
    }
    if (a.autoConnect)
        out.push_back({QStringLiteral("power_settings_new"), titleKey(4), yesNo(*a.autoConnect, TARVEX_MESSAGE(wizardAutoConnectYes), TARVEX_MESSAGE(wizardAutoConnectNo)), {}});
    return out;
}

QList<Write> writePlan(const Answers& a)
{
    QList<Write> out;
    if (a.region) {
        // An answer of true plans two writes, SystemKillSwitch and DisableIPv6; false plans only
        // SystemKillSwitch with false.
        out.push_back({Setting::SystemKillSwitch, *a.region});
        // Anywhere else leaves the IPv6 setting as it is.
        if (*a.region)
            out.push_back({Setting::DisableIPv6, true});
    }
    // A skipped question adds no entry, so its setting keeps its present value.
    if (a.wifi)
        out.push_back({Setting::KillSwitch, *a.wifi});
    if (a.autostart)
        out.push_back({Setting::Autostart, *a.autostart});
    if (a.dns)
        out.push_back({Setting::DnsUpstream, *a.dns});
    if (a.autoConnect)
        out.push_back({Setting::AutoConnect, *a.autoConnect});
    // Added even when every question was skipped, which makes a plan of one entry. It must stay
    // last, because the writer stops at the first failure and would otherwise mark the wizard as
    // seen too early.
    out.push_back({Setting::WizardSeen, true});
    return out;
}

} // namespace tarvex::wizard
