#pragma once
// The platform the client answers for. Every platform question is answered
// for Windows: the desktop VPN path is always taken.

#include <QString>

namespace tarvex {

class HostPlatform final {
public:
    static const HostPlatform& instance()
    {
        static const HostPlatform platform;
        return platform;
    }
    QString tag() const { return QStringLiteral("windows"); }

private:
    HostPlatform() = default;
};

} // namespace tarvex
