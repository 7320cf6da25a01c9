#pragma once
// The account configuration's servers as tunnel configurations, and the key
// that tells whether a configuration changed since it was last applied.

#include "core/Json.h"
#include "engine/TunnelConfig.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tarvex {

// One tunnel configuration per usable node, in node order, with the account's
// tunnel credentials and the fixed values of account servers. Empty when the
// configuration carries no tunnel credentials. A node that is not an object,
// or a value of the wrong type, throws JsonError.
std::vector<TunnelConfig> toTunnelConfigs(const Json& config);

// "<issued_at>|<expires_at>|<node addresses sorted, joined by ','>": equal
// for configurations that differ only in the order of their nodes.
QString configChangeKey(const Json& config);

// Whether `converted` (of the configuration whose key is `key`) must be
// handed to the server list: the key differs from the last applied one, a
// converted server is missing from `current`, or the account sends no server
// while the list still holds some of the account's.
bool configsNeedApply(const std::vector<TunnelConfig>& converted, const QString& key,
                      const std::optional<QString>& lastKey, const std::vector<TunnelConfig>& current,
                      const std::function<bool(const QString& serverKey)>& isManaged);
// The same from the converted configurations' `server` texts alone.
bool configsNeedApply(const QStringList& convertedServers, const QString& key,
                      const std::optional<QString>& lastKey, const std::vector<TunnelConfig>& current,
                      const std::function<bool(const QString& serverKey)>& isManaged);

} // namespace tarvex
