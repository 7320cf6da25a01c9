/*
 * Turns the account's configuration JSON into tunnel configurations and decides whether they have
 * to be applied again. toTunnelConfigs() joins the credentials, the nodes and the strategies that
 * refer to a node by id. configChangeKey() reduces the same JSON to a short text, and
 * configsNeedApply() compares that text with the last one and the converted servers with the
 * current list. Conversion is strict and throws on malformed nodes, while the key tolerates them
 * and uses empty text instead. The functions keep no state between calls, so the caller has to
 * store the last key.
 */
#include "account/ConfigNodes.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tarvex {

namespace {

// A member that is present and not null.
const Json* member(const Json& obj, const char* key)
{
    // The result points into `obj` and is valid only while that object lives unchanged.
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A list member; absent or null is the empty list.
const Json& listOrEmpty(const Json& obj, const char* key)
{
    // Static, because the function returns a reference and the empty list must outlive the call.
    static const Json empty = Json::array();
    const Json* value = member(obj, key);
    if (!value)
        return empty;
    if (!value->is_array())
        throw JsonError(key, std::string("expected array, got ") + json::typeName(*value));
    return *value;
}

// The text of a value as it enters the change key.
QString keyText(const Json* value)
{
    // A missing or null value becomes the text "null", so the key keeps its three parts. A string
    // enters without JSON quotes.
    if (!value)
        return QStringLiteral("null");
    if (value->is_string())
        return json::q(value->get<std::string>());
    return json::writeQ(*value);
}

} // namespace

std::vector<TunnelConfig> toTunnelConfigs(const Json& config)
{
    json::requireObject(config, "config");
    const Json* tunnel = member(config, "tunnel");
    if (!tunnel)
        return {};
    json::requireObject(*tunnel, "tunnel");
    const std::optional<QString> userId = json::optQString(*tunnel, "user_id");
    const std::optional<QString> psk = json::optQString(*tunnel, "psk");
    // Both credentials must be present; with only one of them no node can be converted, and the
    // nodes are not even looked at.
    if (!userId || !psk)
        return {};

    // Strategies by node id, in configuration order.
    QHash<QString, std::vector<Json>> strategiesByNode;
    // Strategies are read leniently: an entry that is not an object, or has no node id, is
    // skipped, whereas a bad node makes the whole conversion throw.
    for (const Json& element : listOrEmpty(config, "strategies")) {
        if (!element.is_object())
            continue;
        const std::optional<QString> nodeId = json::optQString(element, "node_id");
        if (nodeId && !nodeId->isEmpty())
            strategiesByNode[*nodeId].push_back(element);
    }

    std::vector<TunnelConfig> out;
    const Json& nodes = listOrEmpty(config, "nodes");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The index goes into the error text, so a bad third node is named "nodes[2]".
        const Json& node = json::requireObject(nodes[i], "nodes[" + std::to_string(i) + "]");
        // The first of the three that is present; an empty one does not fall back.
        std::optional<QString> server = json::optQString(node, "host");
        if (!server)
            server = json::optQString(node, "address");
        if (!server)
            server = json::optQString(node, "listen_addr");
        // A node without a usable address is left out, so the result can be shorter than the node
        // list and its indexes need not match. A node with an empty "host" is skipped even if
        // "address" is filled.
        if (!server || server->isEmpty())
            continue;

        TunnelConfig c;
        c.server = *server;
        c.transport = QStringLiteral("tls");
        // The default applies only when the node gives no hostname.
        c.sni = json::optQString(node, "hostname").value_or(defaultSniHost());
        c.fingerprint = QStringLiteral("chrome");
        c.userId = *userId;
        c.psk = *psk;
        c.listen = QStringLiteral("127.0.0.1:10800");
        c.rotationThresholdKb = 12;
        c.trafficProfile = QStringLiteral("browsing");
        c.dnsUpstream = QStringLiteral("1.1.1.1:53");
        c.disableIPv6 = true;
        c.systemKillSwitch = false;
        c.dnsListen = QStringLiteral("127.0.0.1:53");
        c.splitTunnelMode = QStringLiteral("exclude");
        c.splitTunnelCidrs = {};
        c.splitTunnelDomains = {};
        // An id that is missing or not a string leaves the strategies empty instead of throwing.
        // The list is copied out of the map, so nodes that share an id each get all of its
        // strategies.
        if (const Json* id = member(node, "id"); id && id->is_string())
            c.strategies = strategiesByNode.value(json::q(id->get<std::string>()));
        c.killSwitch = false;
        c.tlsFingerprintOverride = QString();
        out.push_back(std::move(c));
    }
    return out;
}

QString configChangeKey(const Json& config)
{
    QStringList addresses;
    if (const Json* nodes = member(config, "nodes"); nodes && nodes->is_array()) {
        for (const Json& node : *nodes) {
            if (!node.is_object()) {
                // A bad node still takes a place in the list, so that adding one to a list of
                // nodes changes the key.
                addresses.push_back(QString());
                continue;
            }
            // Only "host" and then "address" count here; "listen_addr" and the other node members
            // do not enter the key.
            const Json* address = member(node, "host");
            if (!address)
                address = member(node, "address");
            addresses.push_back(address ? keyText(address) : QString());
        }
    }
    // QString compares UTF-16 code units.
    std::sort(addresses.begin(), addresses.end());
    // With issued_at "t1", expires_at "t2" and the hosts "b" and "a", the key is "t1|t2|a,b".
    return keyText(member(config, "issued_at")) + QLatin1Char('|') + keyText(member(config, "expires_at"))
        + QLatin1Char('|') + addresses.join(QLatin1Char(','));
}

bool configsNeedApply(const QStringList& convertedServers, const QString& key,
                      const std::optional<QString>& lastKey, const std::vector<TunnelConfig>& current,
                      const std::function<bool(const QString& serverKey)>& isManaged)
{
    // No last key means nothing was applied yet, which counts as a change.
    if (!lastKey || *lastKey != key)
        return true;
    QSet<QString> present;
    present.reserve(static_cast<qsizetype>(current.size()));
    for (const TunnelConfig& c : current)
        present.insert(c.server);
    // Reached only with an unchanged key: a server that has since gone from the list must be put
    // back. Extra servers in `current` do not matter while the account still sends some.
    for (const QString& server : convertedServers)
        if (!present.contains(server))
            return true;
    // With nothing converted the loop above finds nothing missing, so servers that `isManaged`
    // claims have to be looked for here, or they would stay in the list.
    if (convertedServers.isEmpty())
        return std::any_of(current.begin(), current.end(),
                           [&](const TunnelConfig& c) { return isManaged(c.server); });
    return false;
}

bool configsNeedApply(const std::vector<TunnelConfig>& converted, const QString& key,
                      const std::optional<QString>& lastKey, const std::vector<TunnelConfig>& current,
                      const std::function<bool(const QString& serverKey)>& isManaged)
{
    QStringList servers;
    servers.reserve(static_cast<qsizetype>(converted.size()));
    for (const TunnelConfig& c : converted)
        servers.push_back(c.server);
    // The decision needs only the server texts, so both overloads share one implementation.
    return configsNeedApply(servers, key, lastKey, current, isManaged);
}

} // namespace tarvex
