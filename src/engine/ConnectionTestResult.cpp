/*
 * Turns a probe's JSON reply into a result, with parse failures returned as values instead of
 * thrown.
 */
#include "engine/ConnectionTestResult.h"

#include "core/Json.h"

#include <limits>

namespace tarvex {

ConnectionTestResult ConnectionTestResult::fromReply(const QString& reply)
{
    if (reply.isEmpty())
        return {-1, QStringLiteral("No response")};
    try {
        const Json obj = json::parseObject(reply);
        ConnectionTestResult r;
        const std::optional<std::int64_t> latency = json::optInt(obj, "latency_ms");
        // Checked before the narrowing cast: 3000000000 does not fit an int, so it throws and ends
        // as -1 with the reason.
        if (latency && (*latency < std::numeric_limits<int>::min() || *latency > std::numeric_limits<int>::max()))
            throw JsonError("latency_ms", "integer out of range");
        r.latencyMs = latency ? static_cast<int>(*latency) : -1;
        const auto it = obj.find("error");
        // A string is taken as it stands; other values become JSON text, so 5 gives "5".
        if (it != obj.end() && !it->is_null())
            r.error = it->is_string() ? json::q(it->get<std::string>()) : json::writeQ(*it);
        return r;
    } catch (const std::exception& e) {
        return {-1, QString::fromUtf8(e.what())};
    }
}

} // namespace tarvex
