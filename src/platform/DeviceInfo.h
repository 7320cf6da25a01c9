#pragma once
// What the platform tells about this device: its machine identifier, the
// operating system's product name, the computer name and the application's
// own version. Each read answers nothing when the platform cannot tell.
//
// Implementations must be safe to call from a worker thread.

#include <QString>

#include <memory>
#include <optional>

namespace tarvex {

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    // The machine identifier (the MachineGuid on Windows).
    virtual std::optional<QString> machineId() const = 0;
    virtual std::optional<QString> productName() const = 0;
    virtual std::optional<QString> computerName() const = 0;
    virtual std::optional<QString> appVersion() const = 0;
};

// The device information of this system (QSysInfo); the application version
// is the build's version text.
std::unique_ptr<DeviceInfo> makeSystemDeviceInfo();

} // namespace tarvex
