#include "platform/DeviceInfo.h"

#include <QSysInfo>

#ifndef TARVEX_BUILD_VERSION
#define TARVEX_BUILD_VERSION ""
#endif

namespace tarvex {

namespace {

std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

class SystemDeviceInfo final : public DeviceInfo {
public:
    // QSysInfo reads the MachineGuid from the registry on Windows and
    // /etc/machine-id (or the D-Bus id) elsewhere.
    std::optional<QString> machineId() const override
    {
        return nonEmpty(QString::fromLatin1(QSysInfo::machineUniqueId()));
    }
    std::optional<QString> productName() const override { return nonEmpty(QSysInfo::prettyProductName()); }
    std::optional<QString> computerName() const override { return nonEmpty(QSysInfo::machineHostName()); }
    std::optional<QString> appVersion() const override { return nonEmpty(QStringLiteral(TARVEX_BUILD_VERSION)); }
};

} // namespace

std::unique_ptr<DeviceInfo> makeSystemDeviceInfo()
{
    return std::make_unique<SystemDeviceInfo>();
}

} // namespace tarvex
