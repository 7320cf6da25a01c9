/*
 * Turns catalogue records, latencies, policy codes and typed text into the tones, texts, icons and
 * checked values that the routes tab shows or saves. Each function works from its arguments alone;
 * the statics are constant tables and patterns built on first use. Translated words come from the
 * messages passed in, so a caller must ask again after a language change. Typed DNS text runs
 * through customDnsUpstream and its port and address checks, and leaves in the same "address:port"
 * form that the presets are compared in.
 */
#include "ui/screens/routes/RoutesFormat.h"

#include "l10n/AppLocalizations.h"
#include "l10n/Bidi.h"
#include "ui/LatencyTone.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace tarvex::routes {

Tone::Value pingTone(int latencyMs)
{
    return latency::tone(latencyMs, latency::kLocations);
}

QString pingText(int latencyMs, const AppLocalizations& messages)
{
    // The failed case goes first, so a failed probe gives the short "not available" text and is
    // not formatted as a number of milliseconds.
    if (latency::verdict(latencyMs, latency::kLocations) == latency::Verdict::Failed)
        return messages.naShort();
    return bidi::quantity(QString::number(latencyMs), messages.unitMs(), messages);
}

Tone::Value scoreTone(qint64 score)
{
    // Each bound belongs to the better tone: 70 is Good, 69 and 50 are Warn, 49 is Bad.
    if (score >= 70)
        return Tone::Good;
    if (score >= 50)
        return Tone::Warn;
    return Tone::Bad;
}

QString serverTitle(const LocationServer& server)
{
    if (!server.hostname.isEmpty())
        return server.hostname;
    // Section 0 is the text before the first colon, so "node1:443" gives "node1"; a host without a
    // colon comes back whole.
    return server.host.section(QLatin1Char(':'), 0, 0);
}

QString serverLabel(const LocationServer& server)
{
    // The fallback keeps the host whole, port included, unlike serverTitle.
    return server.hostname.isEmpty() ? server.host : server.hostname;
}

QString serverSubtitle(const QString& cityName, const LocationServer& server, const QString& countryCode,
                       const AppLocalizations& messages)
{
    // Both codes are compared in upper case, so "de" and "DE" count as the same country. An
    // unknown (empty) jurisdiction adds nothing to the city.
    const QString law = server.jurisdiction.toUpper();
    if (law.isEmpty() || law == countryCode.toUpper())
        return cityName;
    return bidi::joined({cityName, messages.rtLaw() + QLatin1Char(' ') + bidi::value(law, messages)},
                        QStringLiteral(" · "), messages);
}

int serverCount(const LocationCountry& country)
{
    int n = 0;
    for (const LocationCity& city : country.cities)
        n += int(city.servers.size());
    return n;
}

std::optional<int> bestPing(const LocationCountry& country, const QHash<QString, int>& pings)
{
    std::optional<int> best;
    for (const LocationCity& city : country.cities) {
        for (const LocationServer& server : city.servers) {
            // A server without an entry has not been measured and is skipped, as is a negative
            // latency; 0 counts as a result. Latencies of 80, -1 and 45 give 45, and no usable one
            // gives an empty optional.
            const auto it = pings.constFind(server.id);
            if (it != pings.constEnd() && *it >= 0 && (!best || *it < *best))
                best = *it;
        }
    }
    return best;
}

QList<LocationCountry> sortedByScore(QList<LocationCountry> countries)
{
    // The sort must be stable to keep ties in their incoming order: scores 80, 90, 80 become 90,
    // then the first 80, then the second. The list was taken by value, so the caller's own order
    // stays.
    std::stable_sort(countries.begin(), countries.end(),
                     [](const LocationCountry& a, const LocationCountry& b) { return a.bestScore > b.bestScore; });
    return countries;
}

SelectionMarks marksFor(const LocationSelection& selection, const QString& countryCode)
{
    SelectionMarks marks;
    if (selection.country != countryCode)
        return marks;
    // A selection without a server means the whole country. With one, wholeCountry is false and
    // only that server's id is marked.
    marks.wholeCountry = !selection.server.has_value();
    marks.serverId = selection.server.value_or(QString());
    return marks;
}

QString categoryIcon(const QString& code)
{
    const QString c = code.toLower();
    // Matches anywhere in the lower-cased code, and the first test that hits wins, so the order of
    // the tests matters: "media_ads" gets the play icon because "media" is tried before "ad".
    auto has = [&c](const char* part) { return c.contains(QLatin1String(part)); };
    if (has("ai") || has("agent"))
        return QStringLiteral("memory");
    if (has("stream") || has("media"))
        return QStringLiteral("play_circle_outline");
    if (has("ad") || has("track"))
        return QStringLiteral("block");
    if (has("bank") || has("gov") || has("sens"))
        return QStringLiteral("shield");
    return QStringLiteral("tune");
}

Verdict verdictOf(const QString& actionOverride, const QString& defaultAction)
{
    // An empty override means there is none. The comparisons below are case-sensitive, and a word
    // other than "tunnel" or "block", the empty one included, ends as Direct.
    const QString verdict = actionOverride.isEmpty() ? defaultAction : actionOverride;
    if (verdict == QLatin1String("tunnel"))
        return Verdict::Vpn;
    if (verdict == QLatin1String("block"))
        return Verdict::Block;
    return Verdict::Direct;
}

const QList<DnsPreset>& dnsPresets()
{
    // Built once and returned by reference. dnsLabel compares with the same upstream texts written
    // out again, so an address changed here must be changed there too.
    static const QList<DnsPreset> presets{
        {"cloudflare", "1.1.1.1:53", "Cloudflare", "speed"},
        {"google", "8.8.8.8:53", "Google", "public"},
        {"quad9", "9.9.9.9:53", "Quad9", "security"},
        {"adguard", "94.140.14.14:53", "AdGuard", "block"},
    };
    return presets;
}

QString dnsTileValue(const QString& upstream)
{
    for (const DnsPreset& preset : dnsPresets()) {
        if (upstream == QLatin1String(preset.upstream))
            return QString::fromLatin1(preset.displayName);
    }
    // Cuts exactly the three characters ":53". A port such as 5353 does not end in ":53" and stays
    // visible.
    if (upstream.endsWith(QLatin1String(":53")))
        return upstream.chopped(3);
    return upstream;
}

QString dnsLabel(const AppLocalizations& messages, const QString& upstream)
{
    if (upstream == QLatin1String("1.1.1.1:53"))
        return messages.dnsCloudflare();
    if (upstream == QLatin1String("8.8.8.8:53"))
        return messages.dnsGoogle();
    if (upstream == QLatin1String("9.9.9.9:53"))
        return messages.dnsQuad9();
    if (upstream == QLatin1String("94.140.14.14:53"))
        return messages.dnsAdguard();
    return upstream;
}

namespace {
bool validPort(const QString& text)
{
    // At most five digits, so toInt cannot overflow; the range check then refuses 0 and 65536.
    // Leading zeros pass and stay in the text as typed.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// A plain IPv6 address, without brackets, port or zone.
bool validIpv6(const QString& text)
{
    // setAddress also takes IPv4 texts and IPv6 zones, hence the separate tests for "%" and for
    // the protocol.
    QHostAddress parsed;
    return !text.contains(QLatin1Char('%')) && parsed.setAddress(text)
        && parsed.protocol() == QAbstractSocket::IPv6Protocol;
}

bool validIpv4(const QString& text)
{
    static const QRegularExpression quad(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = quad.match(text);
    if (!m.hasMatch())
        return false;
    // Capture 0 is the whole match, so the four numbers are captures 1 to 4. The pattern lets
    // through up to 999, which this loop narrows to 255.
    for (int i = 1; i <= 4; ++i) {
        if (m.captured(i).toInt() > 255)
            return false;
    }
    return true;
}
} // namespace

std::optional<QString> customDnsUpstream(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QString address;
    // Stays 53 unless a branch below finds a port in the text.
    QString port = QStringLiteral("53");
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        // With the closing bracket at index 4, mid(1, 3) is the bare address to check, while
        // left(5) keeps the brackets for the result.
        if (!validIpv6(t.mid(1, close - 1)))
            return std::nullopt;
        address = t.left(close + 1);
        const QString rest = t.mid(close + 1);
        // Only a colon may follow the bracket. A colon with nothing after it leaves an empty port,
        // which validPort refuses instead of falling back to 53.
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            port = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) > 1) {
        // An IPv6 address as typed, without brackets: its colons leave no
        // room for a port. The engine reads it in brackets, on port 53.
        if (!validIpv6(t))
            return std::nullopt;
        address = QLatin1Char('[') + t + QLatin1Char(']');
    } else {
        // At most one colon is left here, so what follows it can only be the port.
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        address = colon < 0 ? t : t.left(colon);
        if (colon >= 0)
            port = t.mid(colon + 1);
        if (!validIpv4(address))
            return std::nullopt;
    }
    // The branches meet here, so a port is checked in the same way whichever address form carried
    // it.
    if (!validPort(port))
        return std::nullopt;
    return address + QLatin1Char(':') + port;
}

bool acceptableDomain(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The text was trimmed, so a space found here is an inner one. Refusing "/" and ":" keeps out
    // web addresses and ports; no other character is checked.
    for (const QChar c : t) {
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

} // namespace tarvex::routes
