/*
 * Picks tone and icon by exact, case-sensitive match, so an empty style or "Warning" gets the
 * accent look.
 */
#include "ui/screens/banners/BannerLook.h"

namespace tarvex::banners {

AnnouncementLook announcementLook(const QString& style)
{
    if (style == QLatin1String("success"))
        return {Tone::Good, QStringLiteral("celebration")};
    if (style == QLatin1String("warning"))
        return {Tone::Warn, QStringLiteral("warning_amber")};
    return {Tone::Accent, QStringLiteral("campaign")};
}

} // namespace tarvex::banners
