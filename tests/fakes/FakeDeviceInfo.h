#pragma once
#include "platform/DeviceInfo.h"

#include <atomic>

namespace tarvex::test {

// Device information with fixed answers; `failing` makes every read throw.
// Read from a worker thread: set the fields before the first read.
class FakeDeviceInfo final : public DeviceInfo {
public:
    std::optional<QString> machine;
    std::optional<QString> product = QStringLiteral("Windows 11 Pro");
    std::optional<QString> computer = QStringLiteral("DESKTOP-TEST");
    std::optional<QString> version = QStringLiteral("0.1.19+b4a4e67");
    bool failing = false;
    mutable std::atomic<int> machineReads{0};

    std::optional<QString> machineId() const override
    {
        ++machineReads;
        return answer(machine);
    }
    std::optional<QString> productName() const override { return answer(product); }
    std::optional<QString> computerName() const override { return answer(computer); }
    std::optional<QString> appVersion() const override { return answer(version); }

private:
    std::optional<QString> answer(const std::optional<QString>& v) const
    {
        if (failing)
            throw std::runtime_error("device information unavailable");
        return v;
    }
};

} // namespace tarvex::test
