// The server catalogue and the chosen location.

#include "account/LocationCatalogue.h"

#include "account/AccountSession.h"
#include "platform/PreferenceStore.h"

namespace tarvex {

QCoro::Task<QList<LocationCountry>> LocationCatalogue::ensureLocations(bool force)
{
    // A forced call passes over the cache but still goes through the shared load below, so it can
    // receive the answer of a request that was already running.
    if (!force && locations_)
        co_return QList<LocationCountry>(*locations_);  // a copy: co_return would move from the cache
    // Tested after the cache, so a catalogue already loaded is served even without a service. The
    // empty answer is not cached.
    if (!accountSession_.hasService())
        co_return {};
    std::function<QCoro::Task<QList<LocationCountry>>()> start = [this] { return runLocationsLoad(accountSession_.service()); };
    QCoro::Task<QList<LocationCountry>> load = locationsLoad_.run(std::move(start));
    co_return co_await load;
}

QCoro::Task<QList<LocationCountry>> LocationCatalogue::runLocationsLoad(std::shared_ptr<AccountService> service)
{
    // Taken before the await: once the account is gone, no member may be touched, yet the waiting
    // caller still gets its countries. A failed request throws at the await and leaves the earlier
    // catalogue in place.
    const std::weak_ptr<const bool> alive = accountSession_.alive();
    QList<LocationCountry> countries = co_await service->getLocations();
    if (!alive.expired()) {
        locations_ = countries;
        notify();
    }
    co_return countries;
}

std::optional<LocationPath> LocationCatalogue::lookupLocationPathByHost(const QString& host) const
{
    if (!locations_)
        return std::nullopt;
    // The match is exact, case included. The path returned holds copies, so it stays valid when
    // the catalogue is replaced.
    for (const LocationCountry& country : *locations_)
        for (const LocationCity& city : country.cities)
            for (const LocationServer& server : city.servers)
                if (server.host == host)
                    return LocationPath{country, city, server};
    return std::nullopt;
}

void LocationCatalogue::loadLocationSelection()
{
    // Reset first, so that an absent key or JSON that is not an object ends as the default choice.
    locationSelection_ = LocationSelection();
    const auto text = prefs_.getString(QString::fromLatin1(kLocationSelectionKey));
    if (!text)
        return;
    try {
        const Json json = json::parse(*text);
        if (json.is_object())
            locationSelection_ = LocationSelection::fromJson(json);
    } catch (...) {
        locationSelection_ = LocationSelection();
    }
}

void LocationCatalogue::setLocationSelection(LocationSelection selection)
{
    locationSelection_ = std::move(selection);
    const QString key = QString::fromLatin1(kLocationSelectionKey);
    // The automatic choice is stored as the absence of the key, which loadLocationSelection()
    // turns back into the default.
    if (locationSelection_.isAutomatic())
        prefs_.remove(key);
    else
        prefs_.setString(key, json::writeQ(locationSelection_.toJson()));
    // Comes last, so the override finds the new choice both in memory and in the store.
    locationChosen();
}

std::weak_ptr<const bool> LocationCatalogue::alive() const
{
    return accountSession_.alive();
}

void LocationCatalogue::forgetLocations()
{
    prefs_.remove(QString::fromLatin1(kLocationSelectionKey));
    locationSelection_ = LocationSelection();
    locations_.reset();
    locationsLoad_.forget();
}

} // namespace tarvex
