/*
 * Turns raw record fields into the texts and icons of the device and session rows. The functions
 * keep nothing between calls: the messages and the current time come in as arguments, so rows
 * built again after a language change get new texts from the same records.
 */
#include "ui/screens/devices/DevicesRules.h"

#include "l10n/AppLocalizations.h"
#include "l10n/Bidi.h"
#include "ui/FormatRelativeTime.h"

namespace tarvex::devices {

QString platformIcon(const QString& userAgent)
{
    // The first match wins, so the order matters: "Linux; Android 14" gives phone_android, as
    // android is tested before linux. The parts must be lower case, since the agent is lower-cased
    // before the search.
    static const struct {
        const char* part;
        const char* icon;
    } table[] = {
        {"android", "phone_android"},  {"iphone", "phone_iphone"},   {"ios", "phone_iphone"},
        {"ipad", "tablet_mac"},        {"mac", "laptop_mac"},        {"windows", "laptop_windows"},
        {"linux", "laptop_chromebook"},
    };
    const QString agent = userAgent.toLower();
    for (const auto& row : table) {
        if (agent.contains(QLatin1String(row.part)))
            return QString::fromLatin1(row.icon);
    }
    return QStringLiteral("devices_other");
}

QString deviceName(const QString& name, const AppLocalizations& m)
{
    return name.isEmpty() ? m.deviceUnknown() : name;
}

QString sessionName(const QString& label, const AppLocalizations& m)
{
    return label.isEmpty() ? m.sessionUnknown() : label;
}

QString sessionMeta(const QString& ipAddress, const QDateTime& createdAt, const std::optional<QDateTime>& lastUsedAt,
                    qint64 nowMs, const AppLocalizations& m)
{
    const QString ago = humanDelta(lastUsedAt.value_or(createdAt), nowMs, m);
    return bidi::joined({ipAddress, ago}, QStringLiteral(" \u00B7 "), m);
}

} // namespace tarvex::devices
