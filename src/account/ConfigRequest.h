#pragma once
// The account configuration request: GET /v1/me/config with the location
// query and the entity tag of the cached configuration.

#include "core/Json.h"
#include "routing/LocationSelection.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tarvex {

class AccountService;

// The outcome of one configuration request.
struct ClientConfigBlob {
    // The configuration object; none when the backend answered 304.
    std::optional<Json> config;
    // The reply's "etag" header (none when absent); after a 304, the tag sent.
    std::optional<QString> etag;
};

// The query of a location selection, without "?": country, city, server_id,
// entry_country, entry_city, entry_server_id, each only when not empty,
// values percent-encoded. Empty for the automatic choice.
QString configQuery(const LocationSelection& selection);

// Throws ApiException for a status outside 200 to 299 (other than 304),
// FormatFailure or TypeFailure for a body that is not a JSON object, and
// HttpFailure when the backend cannot be reached.
QCoro::Task<ClientConfigBlob> getConfig(std::shared_ptr<AccountService> service, QString accessToken,
                                        LocationSelection selection, std::optional<QString> etag);

} // namespace tarvex
