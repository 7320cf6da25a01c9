#pragma once
// The route the user picked: country, city and server, and the entry hop's.
// All fields absent means the automatic choice.

#include "core/Json.h"

#include <QString>

#include <optional>

namespace tarvex {

struct LocationSelection {
    std::optional<QString> country;
    std::optional<QString> city;
    std::optional<QString> server;
    std::optional<QString> entryCountry;
    std::optional<QString> entryCity;
    std::optional<QString> entryServer;

    bool isAutomatic() const
    {
        return !country && !city && !server && !entryCountry && !entryCity && !entryServer;
    }

    // Each key must be a text, absent or null; anything else throws JsonError.
    static LocationSelection fromJson(const Json& json);
    // Only the present fields, in a fixed order.
    Json toJson() const;
};

} // namespace tarvex
