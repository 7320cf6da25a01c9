#pragma once
// How a strip on the connect screen looks, by what it says.

#include "ui/Tone.h"

#include <QString>

namespace tarvex::banners {

struct AnnouncementLook {
    Tone::Value tone;
    QString icon;
};
// "success" and "warning" have looks of their own; every other style is the
// theme's accent.
AnnouncementLook announcementLook(const QString& style);

} // namespace tarvex::banners
