#include "ui/screens/banners/BannerLook.h"

namespace tarvex::banners {

AnnouncementLook announcementLook(const QString& style)
{
    if (style == QLatin1String("success"))
        return {BannerTone::Success, QStringLiteral("celebration")};
    if (style == QLatin1String("warning"))
        return {BannerTone::Warning, QStringLiteral("warning_amber")};
    return {BannerTone::Info, QStringLiteral("campaign")};
}

} // namespace tarvex::banners

#include "moc_BannerLook.cpp"
