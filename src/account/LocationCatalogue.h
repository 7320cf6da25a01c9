#pragma once
// The server catalogue of the account's backend and the location the user
// chose. A screen that lists locations or looks a server up needs only this
// part of the account (AccountProvider is the whole of it).

#include "backend/AccountRecords.h"
#include "backend/AccountService.h"
#include "core/Async.h"
#include "routing/LocationSelection.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace tarvex {

class AccountSession;
class PreferenceStore;

// Where a server of the catalogue sits.
struct LocationPath {
    LocationCountry country;
    LocationCity city;
    LocationServer server;
};

class LocationCatalogue {
public:
    static constexpr const char* kLocationSelectionKey = "tarvex.account.location_selection";

    const LocationSelection& locationSelection() const { return locationSelection_; }
    const std::optional<QList<LocationCountry>>& locations() const { return locations_; }

    // The cached catalogue unless forced; concurrent loads share one request.
    // Empty without a service; failures propagate.
    QCoro::Task<QList<LocationCountry>> ensureLocations(bool force = false);
    // The first server of the cached catalogue with that host.
    std::optional<LocationPath> lookupLocationPathByHost(const QString& host) const;
    // Keeps the choice (in the preference store too), then locationChosen().
    void setLocationSelection(LocationSelection selection);

    // Expires when the account is destroyed (AccountRef).
    std::weak_ptr<const bool> alive() const;

protected:
    // The catalogue comes from the session's backend client; the session
    // and the store must outlive the catalogue.
    LocationCatalogue(AccountSession& session, PreferenceStore& prefs) : accountSession_(session), prefs_(prefs) {}
    virtual ~LocationCatalogue() = default;
    Q_DISABLE_COPY_MOVE(LocationCatalogue)

    // Notifies the account's listeners.
    virtual void notify() = 0;
    // A new location is chosen: the account configuration depends on it.
    virtual void locationChosen() = 0;

    // Reads the stored choice; a malformed one is the automatic choice.
    void loadLocationSelection();
    // Forgets the catalogue and the choice, in memory and in the store.
    void forgetLocations();

private:
    QCoro::Task<QList<LocationCountry>> runLocationsLoad(std::shared_ptr<AccountService> service);

    AccountSession& accountSession_;
    PreferenceStore& prefs_;
    LocationSelection locationSelection_;
    std::optional<QList<LocationCountry>> locations_;
    // Concurrent catalogue loads share one request.
    SingleFlight<QList<LocationCountry>> locationsLoad_;
};

} // namespace tarvex
