#pragma once
// The identity of this device that every sign-in request carries.

#include "core/Json.h"

#include <QString>

#include <optional>

namespace tarvex {

struct DeviceIdentity {
    QString deviceId;                          // machine identifier, stored random id, or empty
    QString platform = QStringLiteral("windows");
    QString hwIdKind;                          // "machine_guid", "cookie" or empty
    QString osVersion;
    QString appVersion;
    QString deviceModel;

    // device_id, platform, hw_id_kind always; then os_version, app_version
    // and device_model, each only when not empty, in this order.
    Json toJson() const;
    // Adds the fields of toJson to `body`, after what it holds.
    void appendTo(Json& body) const;
    DeviceIdentity copyWith(std::optional<QString> appVersion, std::optional<QString> deviceModel,
                            std::optional<QString> osVersion) const;
};

} // namespace tarvex
