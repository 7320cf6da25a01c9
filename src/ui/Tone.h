#pragma once
// What a status text or mark means, decided by a view-model; the screens map
// it to the theme's colours through AppTheme.tone().

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarvex::Tone {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    Muted, // idle, nothing to report
    Good,  // connected, fast, fine
    Warn,  // working, slow, about to run out
    Bad,   // failed, unreachable, lapsed
};
Q_ENUM_NS(Value)

} // namespace tarvex::Tone
