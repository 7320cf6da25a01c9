#pragma once
// Which traffic the engine leaves outside the tunnel.

#include "engine/TunnelConfig.h"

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

    // `config` with these rules laid over it, as every connect sends it: the
    // mode, the excluded addresses and the excluded domains (not the apps).
    TunnelConfig applyTo(const TunnelConfig& config) const
    {
        TunnelConfig::Changes c;
        c.splitTunnelMode = mode;
        c.splitTunnelCidrs = excludedIPs;
        c.splitTunnelDomains = excludedDomains;
        return config.copyWith(c);
    }

    friend bool operator==(const SplitTunnelRules&, const SplitTunnelRules&) = default;
};

} // namespace tarvex
