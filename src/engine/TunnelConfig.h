#pragma once
// One server's tunnel configuration: where the engine connects, with which
// credentials and camouflage, and how it treats DNS, IPv6, the kill switches
// and split tunnelling. Its JSON form is both the argument of the engine's
// start calls and the stored element of the server list.
//
// A plain value: build it with aggregate initialisation (all nineteen fields
// in their declared order, or designated initialisers), read it with
// fromMap, derive variants with copyWith.

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvex {

class PreferenceStore;

// The TLS server name used when a configuration gives none (build setting).
QString defaultSniHost();
// The address of the engine's clock-skew check: the backend's built-in base URL (build setting).
QString skewCheckUrl();

struct TunnelConfig {
    QString server;                              // host:port; the server key
    QString transport = QStringLiteral("tls");   // "obfs" takes a pre-shared key in tests
    QString sni = defaultSniHost();
    QString fingerprint = QStringLiteral("chrome");
    QString userId;
    QString psk;
    QString listen = QStringLiteral("127.0.0.1:10800");
    qint64 rotationThresholdKb = 12;
    QString trafficProfile = QStringLiteral("browsing");
    QString dnsUpstream = QStringLiteral("1.1.1.1:53");
    bool disableIPv6 = true;
    bool systemKillSwitch = false;
    QString dnsListen = QStringLiteral("127.0.0.1:53");
    QString splitTunnelMode = QStringLiteral("exclude");
    QStringList splitTunnelCidrs;
    QStringList splitTunnelDomains;
    std::vector<Json> strategies;                // JSON objects, passed through unread
    bool killSwitch = false;
    QString tlsFingerprintOverride;              // replaces `fingerprint` when not empty

    // The settings that the tunnel controller lays over a configuration at
    // each connect; a value left unset keeps the field.
    struct Changes {
        std::optional<bool> disableIPv6 = std::nullopt;
        std::optional<QString> dnsUpstream = std::nullopt;
        std::optional<bool> killSwitch = std::nullopt;
        std::optional<bool> systemKillSwitch = std::nullopt;
        std::optional<QString> tlsFingerprintOverride = std::nullopt;
        std::optional<QString> splitTunnelMode = std::nullopt;
        std::optional<QStringList> splitTunnelCidrs = std::nullopt;
        std::optional<QStringList> splitTunnelDomains = std::nullopt;
    };
    TunnelConfig copyWith(const Changes& changes) const;

    // Reads a decoded JSON object; absent or null keys take the defaults
    // above. A value of another type throws JsonError naming the key.
    static TunnelConfig fromMap(const Json& map);
    // The same from JSON text (which must be an object).
    static TunnelConfig fromJson(const QString& text);

    // The object of the engine and of the stored list, keys in their fixed order.
    Json toMap() const;
    QString toJson() const;

    // The configuration of the older single-server profile, built from its
    // preferences; none when the preference `server` holds no text. Those
    // preferences are left in place.
    static std::optional<TunnelConfig> fromLegacyProfile(const PreferenceStore& prefs);
    // The preference keys of that older profile, every one of them.
    static const QStringList& legacyProfileKeys();
};

} // namespace tarvex
