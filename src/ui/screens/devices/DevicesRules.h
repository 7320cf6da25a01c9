#pragma once
// The rules of the devices and sessions screens, apart from the views: the
// names and second lines of their rows and the icon of a session's platform.
// Free functions, no QObject.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvex {

class AppLocalizations;

namespace devices {

// The icon-font ligature of a session's platform: the user agent, lower-cased,
// is tested for "android", "iphone", "ios", "ipad", "mac", "windows" and
// "linux" in this order and the first part it contains decides ("iPad; iOS 17"
// is a phone, since "ios" comes before "ipad"); none of them gives the
// generic device.
QString platformIcon(const QString& userAgent);

// The icon of a device row and of the empty lists.
inline QString deviceIcon() { return QStringLiteral("devices"); }

// The device's name, or deviceUnknown when it is empty.
QString deviceName(const QString& name, const AppLocalizations& m);
// The session's device label, or sessionUnknown when it is empty.
QString sessionName(const QString& label, const AppLocalizations& m);

// The second line of a session: "<ip> · <relative time>" of lastUsedAt, or
// of createdAt when lastUsedAt is absent; only the relative time when the
// address is empty.
QString sessionMeta(const QString& ipAddress, const QDateTime& createdAt, const std::optional<QDateTime>& lastUsedAt,
                    qint64 nowMs, const AppLocalizations& m);


} // namespace devices
} // namespace tarvex
