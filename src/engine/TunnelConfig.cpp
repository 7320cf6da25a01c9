/*
 * Converts a tunnel configuration to and from JSON, lays changed settings over a copy, and builds
 * a configuration from older stored preferences. Reading goes from fromJson through the parser to
 * fromMap, and writing goes from toJson through toMap to the serialiser. The two directions share
 * their key names, except that skew_check_url is written but not read back. A new persisted field
 * therefore needs a line in both fromMap and toMap, or it is lost when a stored configuration is
 * reloaded.
 */
#include "engine/TunnelConfig.h"

#include "platform/PreferenceStore.h"

namespace tarvex {

QString defaultSniHost()
{
    // The macro must expand to a string literal, because QStringLiteral builds the text at compile
    // time; another host needs a rebuild.
    return QStringLiteral(TARVEX_DEFAULT_SNI_HOST);
}

QString skewCheckUrl()
{
    return QStringLiteral(TARVEX_API_BASE_URL);
}

namespace {

QStringList optionalTextList(const Json& map, const char* key)
{
    const auto it = map.find(key);
    // Null counts as absent, so both give an empty list, and only a present value has its type
    // checked.
    if (it == map.end() || it->is_null())
        return {};
    return json::toQStringList(json::getStringList(map, key));
}

std::vector<Json> optionalObjectList(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    const Json& list = json::getArray(map, key);
    std::vector<Json> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Names the element by position for the check below: the second entry under "strategies"
        // becomes "strategies[1]".
        const std::string name = std::string(key) + "[" + std::to_string(i) + "]";
        json::requireObject(list[i], name);
        out.push_back(list[i]);
    }
    return out;
}

} // namespace

TunnelConfig TunnelConfig::copyWith(const Changes& c) const
{
    // Fields that Changes does not cover, such as server and psk, come through from this copy
    // unchanged.
    TunnelConfig out = *this;
    if (c.disableIPv6)
        out.disableIPv6 = *c.disableIPv6;
    if (c.dnsUpstream)
        out.dnsUpstream = *c.dnsUpstream;
    if (c.killSwitch)
        out.killSwitch = *c.killSwitch;
    if (c.systemKillSwitch)
        out.systemKillSwitch = *c.systemKillSwitch;
    if (c.tlsFingerprintOverride)
        out.tlsFingerprintOverride = *c.tlsFingerprintOverride;
    if (c.splitTunnelMode)
        out.splitTunnelMode = *c.splitTunnelMode;
    // The test is whether a list was given, not whether it has entries: a given empty list clears
    // the field, while an unset one keeps it.
    if (c.splitTunnelCidrs)
        out.splitTunnelCidrs = *c.splitTunnelCidrs;
    if (c.splitTunnelDomains)
        out.splitTunnelDomains = *c.splitTunnelDomains;
    return out;
}

TunnelConfig TunnelConfig::fromMap(const Json& map)
{
    json::requireObject(map);
    // A default-built instance supplies the fallbacks, so the defaults are stated only in the
    // struct's declaration.
    TunnelConfig d;
    auto text = [&](const char* key, const QString& fallback) { return json::optQString(map, key).value_or(fallback); };
    TunnelConfig c;
    c.server = text("server", d.server);
    c.transport = text("transport", d.transport);
    c.sni = text("sni", d.sni);
    c.fingerprint = text("fingerprint", d.fingerprint);
    c.userId = text("user_id", d.userId);
    c.psk = text("psk", d.psk);
    c.listen = text("listen", d.listen);
    c.rotationThresholdKb = json::optInt(map, "rotation_threshold_kb").value_or(d.rotationThresholdKb);
    c.trafficProfile = text("traffic_profile", d.trafficProfile);
    c.dnsUpstream = text("dns_upstream", d.dnsUpstream);
    c.disableIPv6 = json::optBool(map, "disable_ipv6").value_or(d.disableIPv6);
    c.systemKillSwitch = json::optBool(map, "system_kill_switch").value_or(d.systemKillSwitch);
    c.dnsListen = text("dns_listen", d.dnsListen);
    c.splitTunnelMode = text("split_tunnel_mode", d.splitTunnelMode);
    // The lists need no fallback from `d`, since their default is already empty.
    c.splitTunnelCidrs = optionalTextList(map, "split_tunnel_cidrs");
    c.splitTunnelDomains = optionalTextList(map, "split_tunnel_domains");
    c.strategies = optionalObjectList(map, "strategies");
    c.killSwitch = json::optBool(map, "kill_switch").value_or(d.killSwitch);
    c.tlsFingerprintOverride = text("tls_fingerprint_override", d.tlsFingerprintOverride);
    // skew_check_url and unknown keys are ignored.
    return c;
}

TunnelConfig TunnelConfig::fromJson(const QString& text)
{
    return fromMap(json::parseObject(text));
}

Json TunnelConfig::toMap() const
{
    using json::s;
    Json m = Json::object();
    m["server"] = s(server);
    m["transport"] = s(transport);
    m["sni"] = s(sni);
    m["fingerprint"] = s(fingerprint);
    m["user_id"] = s(userId);
    m["psk"] = s(psk);
    m["listen"] = s(listen);
    m["rotation_threshold_kb"] = rotationThresholdKb;
    m["traffic_profile"] = s(trafficProfile);
    m["dns_upstream"] = s(dnsUpstream);
    m["disable_ipv6"] = disableIPv6;
    m["system_kill_switch"] = systemKillSwitch;
    m["dns_listen"] = s(dnsListen);
    m["split_tunnel_mode"] = s(splitTunnelMode);
    m["split_tunnel_cidrs"] = json::fromStringList(splitTunnelCidrs);
    m["split_tunnel_domains"] = json::fromStringList(splitTunnelDomains);
    // An empty list leaves the key out; fromMap reads the missing key back as an empty list, so
    // nothing is lost.
    if (!strategies.empty()) {
        Json list = Json::array();
        for (const Json& st : strategies)
            list.push_back(st);
        m["strategies"] = std::move(list);
    }
    m["kill_switch"] = killSwitch;
    // Left out when empty, which fromMap turns back into the empty default.
    if (!tlsFingerprintOverride.isEmpty())
        m["tls_fingerprint_override"] = s(tlsFingerprintOverride);
    // Taken from the build setting on each write, so an address stored by another build is not
    // carried forward.
    m["skew_check_url"] = s(skewCheckUrl());
    return m;
}

QString TunnelConfig::toJson() const
{
    return json::writeQ(toMap());
}

const QStringList& TunnelConfig::legacyProfileKeys()
{
    // These are the keys that fromLegacyProfile reads; change the two together.
    static const QStringList keys{QStringLiteral("server"),  QStringLiteral("sni"),
                                  QStringLiteral("fingerprint"), QStringLiteral("user_id"),
                                  QStringLiteral("psk"),     QStringLiteral("listen"),
                                  QStringLiteral("traffic_profile"), QStringLiteral("rotation_threshold_kb")};
    return keys;
}

std::optional<TunnelConfig> TunnelConfig::fromLegacyProfile(const PreferenceStore& prefs)
{
    // The server decides whether an older profile exists at all: a missing and an empty preference
    // both give none, whatever the other keys hold.
    const QString server = prefs.getString(QStringLiteral("server")).value_or(QString());
    if (server.isEmpty())
        return std::nullopt;
    auto pref = [&](const char* key, const QString& fallback) {
        return prefs.getString(QString::fromLatin1(key)).value_or(fallback);
    };
    TunnelConfig c;
    c.server = server;
    c.transport = QStringLiteral("tls");
    c.sni = pref("sni", defaultSniHost());
    c.fingerprint = pref("fingerprint", QStringLiteral("chrome"));
    c.userId = pref("user_id", QString());
    c.psk = pref("psk", QString());
    // The older profile had its own defaults for these two.
    c.listen = pref("listen", QStringLiteral("127.0.0.1:1080"));
    // Without the preference this gives 64, whereas fromMap gives 12 for a missing key.
    c.rotationThresholdKb = prefs.getInt(QStringLiteral("rotation_threshold_kb")).value_or(64);
    c.trafficProfile = pref("traffic_profile", QStringLiteral("browsing"));
    return c;
}

} // namespace tarvex
