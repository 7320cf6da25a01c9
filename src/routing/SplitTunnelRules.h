#pragma once
// Which traffic the engine leaves outside the tunnel.

#include <QString>
#include <QStringList>

namespace tarvex {

struct SplitTunnelRules {
    // Handed to the engine unchanged.
    QString mode = QStringLiteral("exclude");
    // Per-application entries, without duplicates, first occurrence first.
    // Stored and loaded, never sent to the engine on this platform.
    QStringList apps;
    // Address ranges (CIDR) that bypass the tunnel.
    QStringList excludedIPs;
    // Domains that bypass the tunnel, in order.
    QStringList excludedDomains;

    friend bool operator==(const SplitTunnelRules&, const SplitTunnelRules&) = default;
};

} // namespace tarvex
