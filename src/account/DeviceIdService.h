#pragma once
// Works out this device's identity once per run: the machine identifier when
// the platform reports one, otherwise a random identifier kept in the secret
// store; with it the application version, the operating system's product
// name and the computer name. Never fails: what cannot be read is empty.
//
// The root owns one for the process; concurrent callers of get() share one
// resolution. UI thread only (the device information is read on a worker).

#include "backend/DeviceIdentity.h"

#include <QCoroTask>

#include <memory>

namespace tarvex {

class DeviceInfo;
class SecretStore;

class DeviceIdService final {
public:
    static constexpr const char* kSecretKey = "tarvex_device_id_v1";

    // `secrets` must outlive the service and every get() in flight.
    DeviceIdService(SecretStore& secrets, std::shared_ptr<const DeviceInfo> info);
    ~DeviceIdService();
    Q_DISABLE_COPY_MOVE(DeviceIdService)

    QCoro::Task<DeviceIdentity> get();

    // A version-4 UUID (RFC 4122) from a cryptographically secure source.
    static QString newUuidV4();

private:
    struct State;
    static QCoro::Task<DeviceIdentity> resolve(std::shared_ptr<State> st);
    std::shared_ptr<State> state_;
};

} // namespace tarvex
