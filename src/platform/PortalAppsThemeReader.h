#pragma once
// The desktop portal's colour scheme (org.freedesktop.appearance
// color-scheme) as the apps theme: 1 prefers dark, 2 prefers light, 0 has
// no preference. Without a session bus or a portal the theme is unknown;
// that is logged once, not at every read.

#include "platform/AppsThemeReader.h"

#include <QDBusConnection>

namespace tarvex {

class PortalAppsThemeReader final : public AppsThemeReader {
public:
    explicit PortalAppsThemeReader(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   std::chrono::milliseconds timeLimit = std::chrono::seconds(3));
    QCoro::Task<AppsThemeRead> read() override;

private:
    void noteUnavailable(const QString& why);

    QDBusConnection bus_;
    std::chrono::milliseconds timeLimit_;
    bool noted_ = false;
};

} // namespace tarvex
