/*
 * Turns the engine's status text into plain structs. fromText parses the text and hands the object
 * to fromJson, which reads the categories one by one; a JsonError from any of these steps discards
 * what was read so far and yields the parse_error status. Absent fields take defaults, so only a
 * wrong type or malformed text counts as a failure.
 */
#include "routing/PolicyStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvex {

namespace {

QString textOr(const Json& obj, std::string_view key, const QString& fallback)
{
    return json::optQString(obj, key).value_or(fallback);
}

// Any number, its fraction cut off, held within the 64-bit range.
qint64 truncatedNumber(const Json& obj, std::string_view key)
{
    constexpr auto lo = std::numeric_limits<qint64>::min();
    constexpr auto hi = std::numeric_limits<qint64>::max();
    // The key must be present, since at() throws on an absent one; the caller looks it up first.
    const double v = json::optNumber(obj, key).value_or(0); // throws unless a number
    const Json& raw = obj.at(key);
    // Whole numbers are read from the raw value, as a double is exact only up to 2^53:
    // 9007199254740993 would turn into 9007199254740992.
    if (raw.is_number_unsigned())
        return static_cast<qint64>(std::min<std::uint64_t>(raw.get<std::uint64_t>(), static_cast<std::uint64_t>(hi)));
    if (raw.is_number_integer())
        return raw.get<qint64>();
    const double t = std::trunc(v);
    // The bounds are tested before the cast, which is undefined for a double out of range. So -2.7
    // gives -2 and 1e30 gives the maximum.
    if (t <= static_cast<double>(lo))
        return lo;
    if (t >= static_cast<double>(hi))
        return hi;
    return static_cast<qint64>(t);
}

} // namespace

PolicyCategory PolicyCategory::fromJson(const Json& json)
{
    json::requireObject(json, "category");
    PolicyCategory c;
    c.code = textOr(json, "code", {});
    c.name = textOr(json, "name", {});
    c.description = textOr(json, "description", {});
    c.defaultAction = textOr(json, "default_action", QStringLiteral("tunnel"));
    c.serverEnabled = json::optBool(json, "server_enabled").value_or(false);
    // Kept without a fallback, so that an absent switch stays distinct from one set to false.
    c.userOverride = json::optBool(json, "user_override");
    c.actionOverride = textOr(json, "action_override", {});
    // Checked, not kept.
    (void)json::optInt(json, "rule_count");
    return c;
}

PolicyStatus PolicyStatus::fromJson(const Json& json)
{
    json::requireObject(json, "status");
    PolicyStatus s;
    s.active = json::optBool(json, "active").value_or(false);
    s.reason = textOr(json, "reason", {});
    if (auto it = json.find("bundle_rev"); it != json.end() && !it->is_null())
        s.bundleRev = truncatedNumber(json, "bundle_rev");
    s.activeRuleCount = json::optInt(json, "active_rule_count").value_or(0);
    if (auto it = json.find("categories"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw JsonError("categories", std::string("expected array, got ") + json::typeName(*it));
        for (const Json& c : *it)
            s.categories.push_back(PolicyCategory::fromJson(c));
    }
    return s;
}

PolicyStatus PolicyStatus::fromText(const QString& text)
{
    try {
        return fromJson(json::parse(text));
    } catch (const JsonError&) {
        return parseError();
    }
}

PolicyStatus PolicyStatus::parseError()
{
    PolicyStatus s;
    s.reason = QStringLiteral("parse_error");
    return s;
}

} // namespace tarvex
