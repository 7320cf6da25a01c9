#pragma once
// How a strip on the connect screen looks, by what it says.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

// The palette of a strip; the strip maps it to the theme's colours.
namespace BannerTone {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Info,     // the primary colour
    Success,  // green
    Warning,  // amber
    Blocked,  // the error colour: access is gone
    Update,   // the tertiary colour
};
Q_ENUM_NS(Value)
} // namespace BannerTone

namespace banners {

struct AnnouncementLook {
    BannerTone::Value tone;
    QString icon;
};
// "success" and "warning" have looks of their own; every other style is info.
AnnouncementLook announcementLook(const QString& style);

} // namespace banners
} // namespace tarvex
