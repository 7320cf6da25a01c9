/*
 * Writes the device's identity into JSON, either as an object of its own or into an existing
 * request body. Both ways share appendTo, so they carry the same fields.
 */
#include "backend/DeviceIdentity.h"

namespace tarvex {

Json DeviceIdentity::toJson() const
{
    Json out = Json::object();
    appendTo(out);
    return out;
}

void DeviceIdentity::appendTo(Json& body) const
{
    body["device_id"] = deviceId.toStdString();
    body["platform"] = platform.toStdString();
    body["hw_id_kind"] = hwIdKind.toStdString();
    if (!osVersion.isEmpty())
        body["os_version"] = osVersion.toStdString();
    if (!appVersion.isEmpty())
        body["app_version"] = appVersion.toStdString();
    if (!deviceModel.isEmpty())
        body["device_model"] = deviceModel.toStdString();
}

// An absent argument keeps the current value, while an empty string clears it, and appendTo then
// leaves the key out.
DeviceIdentity DeviceIdentity::copyWith(std::optional<QString> app, std::optional<QString> model,
                                        std::optional<QString> os) const
{
    DeviceIdentity copy = *this;
    if (app)
        copy.appVersion = *app;
    if (model)
        copy.deviceModel = *model;
    if (os)
        copy.osVersion = *os;
    return copy;
}

} // namespace tarvex
