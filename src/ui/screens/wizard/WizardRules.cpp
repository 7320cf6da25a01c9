#include "ui/screens/wizard/WizardRules.h"

namespace tarvex::wizard {

bool stepAnswered(const Answers& a, int step)
{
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
    return {};
}

namespace {

QString dnsMessageKey(const QString& key)
{
    if (key == QLatin1String("cloudflare"))
        return QStringLiteral("wizardDnsCloudflare");
    if (key == QLatin1String("quad9"))
        return QStringLiteral("wizardDnsQuad9");
    if (key == QLatin1String("adguard"))
        return QStringLiteral("wizardDnsAdguard");
    if (key == QLatin1String("google"))
        return QStringLiteral("wizardDnsGoogle");
    return {};
}

QString yesNo(bool value, const char* yes, const char* no) { return QString::fromLatin1(value ? yes : no); }

} // namespace

QString dnsLabelKey(const QString& upstream)
{
    for (const DnsPreset& p : dnsPresets()) {
        if (p.upstream == upstream)
            return dnsMessageKey(p.key);
    }
    return {};
}

QString titleKey(int step)
{
    static const char* const keys[] = {"wizardRegionTitle", "wizardWifiTitle", "wizardAutostartTitle", "wizardDnsTitle",
                                       "wizardAutoConnectTitle", "wizardDoneTitle"};
    return step >= 0 && step < kPages ? QString::fromLatin1(keys[step]) : QString();
}

QString bodyKey(int step)
{
    static const char* const keys[] = {"wizardRegionBody", "wizardWifiBody", "wizardAutostartBody", "wizardDnsBody",
                                       "wizardAutoConnectBody", "wizardDoneBody"};
    return step >= 0 && step < kPages ? QString::fromLatin1(keys[step]) : QString();
}

QList<Choice> choicesOf(int step)
{
    switch (step) {
    case 0:
        return {{QStringLiteral("wizardRegionRestrictive"), QStringLiteral("wizardRegionRestrictiveHint"), true},
                {QStringLiteral("wizardRegionStandard"), QStringLiteral("wizardRegionStandardHint"), false}};
    case 1:
        return {{QStringLiteral("wizardWifiYes"), {}, true}, {QStringLiteral("wizardWifiNo"), {}, false}};
    case 2:
        return {{QStringLiteral("wizardAutostartYes"), {}, true}, {QStringLiteral("wizardAutostartNo"), {}, false}};
    case 3: {
        QList<Choice> out;
        for (const QString& key : wizardDnsOrder())
            out.push_back({dnsMessageKey(key), {}, dnsUpstreamOf(key)});
        return out;
    }
    case 4:
        return {{QStringLiteral("wizardAutoConnectYes"), {}, true}, {QStringLiteral("wizardAutoConnectNo"), {}, false}};
    default:
        return {};
    }
}

QList<SummaryRow> summary(const Answers& a)
{
    QList<SummaryRow> out;
    if (a.region)
        out.push_back({QStringLiteral("shield"), titleKey(0), yesNo(*a.region, "wizardRegionRestrictive", "wizardRegionStandard"), {}});
    if (a.wifi)
        out.push_back({QStringLiteral("wifi"), titleKey(1), yesNo(*a.wifi, "wizardWifiYes", "wizardWifiNo"), {}});
    if (a.autostart)
        out.push_back({QStringLiteral("rocket_launch"), titleKey(2), yesNo(*a.autostart, "wizardAutostartYes", "wizardAutostartNo"), {}});
    if (a.dns) {
        const QString key = dnsLabelKey(*a.dns);
        out.push_back({QStringLiteral("dns"), titleKey(3), key, key.isEmpty() ? *a.dns : QString()});
    }
    if (a.autoConnect)
        out.push_back({QStringLiteral("power_settings_new"), titleKey(4), yesNo(*a.autoConnect, "wizardAutoConnectYes", "wizardAutoConnectNo"), {}});
    return out;
}

QList<Write> writePlan(const Answers& a)
{
    QList<Write> out;
    if (a.region) {
        out.push_back({Setting::SystemKillSwitch, *a.region});
        // Anywhere else leaves the IPv6 setting as it is.
        if (*a.region)
            out.push_back({Setting::DisableIPv6, true});
    }
    if (a.wifi)
        out.push_back({Setting::KillSwitch, *a.wifi});
    if (a.autostart)
        out.push_back({Setting::Autostart, *a.autostart});
    if (a.dns)
        out.push_back({Setting::DnsUpstream, *a.dns});
    if (a.autoConnect)
        out.push_back({Setting::AutoConnect, *a.autoConnect});
    out.push_back({Setting::WizardSeen, true});
    return out;
}

} // namespace tarvex::wizard
