/*
 * Turns the engine's statistics reply into a snapshot, and byte counts into short texts for
 * display.
 */
#include "engine/TunnelStats.h"

#include "core/Json.h"

namespace tarvex {

QString TunnelStats::formatBytes(qint64 n)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    // The unit is chosen before rounding: 1023 gives "1023 B", 1024 gives "1.0 KB", and 1048575,
    // one byte short of the next unit, gives "1024.0 KB".
    if (n < kKiB)
        return QString::number(n) + QStringLiteral(" B");
    if (n < kMiB)
        return QString::number(double(n) / kKiB, 'f', 1) + QStringLiteral(" KB");
    if (n < kGiB)
        return QString::number(double(n) / kMiB, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(n) / kGiB, 'f', 2) + QStringLiteral(" GB");
}

std::optional<TunnelStats> TunnelStats::fromReply(const QString& reply)
{
    if (reply.isEmpty() || reply == QLatin1String("{}"))
        return std::nullopt;
    try {
        const Json obj = json::parseObject(reply);
        TunnelStats s;
        s.bytesUp = json::optInt(obj, "bytes_up").value_or(0);
        s.bytesDown = json::optInt(obj, "bytes_down").value_or(0);
        s.connected = json::optBool(obj, "connected").value_or(false);
        // Assigned only when present, so a reply without the key keeps the struct's
        // "disconnected".
        if (auto state = json::optQString(obj, "conn_state"))
            s.connState = *state;
        s.transport = json::optQString(obj, "transport").value_or(QString());
        // Checked for their types, not kept.
        for (const char* key : {"active_streams", "connection_count", "uptime_seconds", "strategy_switches"})
            json::optInt(obj, key);
        json::optBool(obj, "kill_switch");
        json::optString(obj, "active_strategy");
        return s;
    } catch (const std::exception&) {
        // One value of the wrong type, even under a key that is not kept, discards the whole
        // snapshot instead of returning a partly filled one.
        return std::nullopt;
    }
}

} // namespace tarvex
