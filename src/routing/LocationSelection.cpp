/*
 * Converts a location selection to and from a JSON object; one table of key and member pairs
 * drives both directions, so they use the same names.
 */
#include "routing/LocationSelection.h"

namespace tarvex {

namespace {
struct Field {
    const char* key;
    // A pointer to member, so one row can reach its field in whichever selection is being read or
    // filled.
    std::optional<QString> LocationSelection::*member;
};
constexpr Field kFields[] = {
    {"country", &LocationSelection::country},
    {"city", &LocationSelection::city},
    {"server", &LocationSelection::server},
    {"entry_country", &LocationSelection::entryCountry},
    {"entry_city", &LocationSelection::entryCity},
    {"entry_server", &LocationSelection::entryServer},
};
} // namespace

LocationSelection LocationSelection::fromJson(const Json& json)
{
    json::requireObject(json, "location selection");
    LocationSelection sel;
    for (const Field& f : kFields)
        sel.*f.member = json::optQString(json, f.key);
    return sel;
}

Json LocationSelection::toJson() const
{
    Json out = Json::object();
    for (const Field& f : kFields) {
        // An unset field is left out, not written as null: country alone gives an object with one
        // key.
        if (const auto& v = this->*f.member)
            out[f.key] = v->toStdString();
    }
    return out;
}

} // namespace tarvex
