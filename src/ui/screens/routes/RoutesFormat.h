#pragma once
// The rules of the routes tab: latency and score marks, server titles, the
// selection marks, category icons and verdicts, the DNS presets and the
// checks of what the user types. Free functions, no QObject.

#include "backend/AccountRecords.h"
#include "routing/LocationSelection.h"
#include "ui/Tone.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvex {
class AppLocalizations;
}

namespace tarvex::routes {

// Latency in milliseconds, -1 for a failed probe.
Tone::Value pingTone(int latencyMs);
QString pingText(int latencyMs, const AppLocalizations& messages);
Tone::Value scoreTone(qint64 score);

// The server's hostname, or its host up to the first ":" when that is empty.
QString serverTitle(const LocationServer& server);
// The label of the notice after choosing the server: hostname, else host.
QString serverLabel(const LocationServer& server);
// The city, with " · law XX" when the jurisdiction is another country's.
QString serverSubtitle(const QString& cityName, const LocationServer& server, const QString& countryCode,
                       const AppLocalizations& messages);
int serverCount(const LocationCountry& country);
// The lowest non-negative latency among the country's servers.
std::optional<int> bestPing(const LocationCountry& country, const QHash<QString, int>& pings);
// Highest best score first; equal scores keep the catalogue's order.
QList<LocationCountry> sortedByScore(QList<LocationCountry> countries);

struct SelectionMarks {
    bool wholeCountry = false;
    QString serverId; // empty when no server of the country is chosen
};
SelectionMarks marksFor(const LocationSelection& selection, const QString& countryCode);

// The icon (a Material icon name) of a policy category, by substrings of its code.
QString categoryIcon(const QString& code);

enum class Verdict { Vpn, Block, Direct };
// The override when there is one, else the default action.
Verdict verdictOf(const QString& actionOverride, const QString& defaultAction);

struct DnsPreset {
    const char* key;
    const char* upstream;
    const char* displayName;
    const char* icon;
};
const QList<DnsPreset>& dnsPresets();
// The value shown on the DNS tile: a preset's name, else the upstream
// without a final ":53".
QString dnsTileValue(const QString& upstream);
// The label of a picker row.
QString dnsLabel(const AppLocalizations& messages, const QString& upstream);
// What the custom DNS field gives, in the form the engine reads (address,
// colon, port): an IPv4 address or a bracketed IPv6 address, with an
// optional port 1 to 65535 (":53" when absent), or an IPv6 address without
// brackets, which is bracketed and takes port 53. Surrounding white space is
// dropped. None for anything else, the empty text included.
std::optional<QString> customDnsUpstream(const QString& text);

// A bypass domain as the dialog accepts it: trimmed, not empty, without
// white space, "/" or ":" inside.
bool acceptableDomain(const QString& text);

} // namespace tarvex::routes
