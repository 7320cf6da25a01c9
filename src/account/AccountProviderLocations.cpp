// The server catalogue and the chosen location.

#include "account/AccountProvider.h"

#include "platform/PreferenceStore.h"

#include <QPromise>

namespace tarvex {

QCoro::Task<QList<LocationCountry>> AccountProvider::ensureLocations(bool force)
{
    if (!force && locations_)
        co_return QList<LocationCountry>(*locations_);  // a copy: co_return would move from the cache
    if (!service_)
        co_return {};
    if (!locationsLoad_) {
        auto promise = std::make_shared<QPromise<QList<LocationCountry>>>();
        promise->start();
        const quint64 id = ++locationsSerial_;
        locationsLoad_ = LocationsLoad{id, promise->future()};
        startDetached(runLocationsLoad(service_, id, promise));
    }
    const QFuture<QList<LocationCountry>> load = locationsLoad_->outcome;
    co_return co_await load;
}

QCoro::Task<void> AccountProvider::runLocationsLoad(std::shared_ptr<AccountService> service,
                                                    quint64 id,
                                                    std::shared_ptr<QPromise<QList<LocationCountry>>> promise)
{
    Guard self(this);
    auto release = [&] {
        if (self && self->locationsLoad_ && self->locationsLoad_->id == id)
            self->locationsLoad_.reset();
    };
    try {
        QList<LocationCountry> countries = co_await service->getLocations();
        release();
        if (self) {
            self->locations_ = countries;
            self->notify();
        }
        promise->addResult(std::move(countries));
    } catch (...) {
        release();
        promise->setException(std::current_exception());
    }
    promise->finish();
}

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
        locationSelection_ = LocationSelection();
    }
}

void AccountProvider::setLocationSelection(LocationSelection selection)
{
    locationSelection_ = std::move(selection);
    const QString key = QString::fromLatin1(kLocationSelectionKey);
    if (locationSelection_.isAutomatic())
        prefs_.remove(key);
    else
        prefs_.setString(key, json::writeQ(locationSelection_.toJson()));
    // The configuration depends on the location: the next one must not be a 304.
    dropConfigEtag();
    notify();
    if (session_)
        startDetached(refreshConfig());
}

} // namespace tarvex
