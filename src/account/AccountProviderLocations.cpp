// The server catalogue and the chosen location.

#include "account/AccountProvider.h"

#include "account/Log.h"
#include "platform/PreferenceStore.h"

namespace tarvex {

// Holds the server catalogue in memory, finds a server in it by host, and keeps the chosen
// location in the preferences. A catalogue request is answered from memory unless forced;
// otherwise the load goes through locationsLoad_ and its result replaces the cached list.
QCoro::Task<QList<LocationCountry>> AccountProvider::ensureLocations(bool force)
{
    if (!force && locations_)
        co_return QList<LocationCountry>(*locations_);  // a copy: co_return would move from the cache
    if (!service_)
        co_return {};
    // The load holds its own reference to the service, so a server change meanwhile does not
    // destroy the client it uses.
    std::function<QCoro::Task<QList<LocationCountry>>()> start = [this] { return runLocationsLoad(service_); };
    QCoro::Task<QList<LocationCountry>> load = locationsLoad_.run(std::move(start));
    co_return co_await load;
}

QCoro::Task<QList<LocationCountry>> AccountProvider::runLocationsLoad(std::shared_ptr<AccountService> service)
{
    Guard self(this);
    QList<LocationCountry> countries = co_await service->getLocations();
    // A failed request throws before this point and leaves the old catalogue in place; if the
    // provider is gone, the caller still gets the list.
    if (self) {
        self->locations_ = countries;
        self->notify();
    }
    co_return countries;
}

// The first exact host match wins, returned as copies that outlive a catalogue reload.
std::optional<LocationPath> AccountProvider::lookupLocationPathByHost(const QString& host) const
{
    if (!locations_)
        return std::nullopt;
    for (const LocationCountry& country : *locations_)
        for (const LocationCity& city : country.cities)
            for (const LocationServer& server : city.servers)
                if (server.host == host)
                    return LocationPath{country, city, server};
    return std::nullopt;
}

void AccountProvider::loadLocationSelection()
{
    locationSelection_ = LocationSelection();
    const auto text = prefs_.getString(QString::fromLatin1(kLocationSelectionKey));
    if (!text)
        return;
    try {
        const Json json = json::parse(*text);
        if (json.is_object())
            locationSelection_ = LocationSelection::fromJson(json);
    } catch (...) {
        // Unreadable text counts as no choice, so loading goes on with the default selection.
        locationSelection_ = LocationSelection();
    }
}

void AccountProvider::setLocationSelection(LocationSelection selection)
{
    locationSelection_ = std::move(selection);
    const QString key = QString::fromLatin1(kLocationSelectionKey);
    // The automatic choice is stored as a missing key, which loadLocationSelection reads back as
    // the default.
    if (locationSelection_.isAutomatic())
        prefs_.remove(key);
    else
        prefs_.setString(key, json::writeQ(locationSelection_.toJson()));
    // The configuration depends on the location: the next one must not be a 304.
    dropConfigEtag();
    notify();
    if (session_)
        detach(refreshConfig(), lcAccount, "[account] config refresh");
}

} // namespace tarvex
