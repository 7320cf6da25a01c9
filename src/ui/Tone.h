#pragma once
// What a status text, mark, pill or strip means, decided by a view-model; the
// screens draw it in the theme's colours through AppTheme's tone lists
// (`AppTheme.toneTexts[vm.tone]`; ThemePalette::toneColours is the one place
// a tone becomes a colour).

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarvex::Tone {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    Muted,   // idle, closed, pending: nothing to report
    Good,    // connected, fast, fine, done
    Warn,    // working, slow, about to run out, refunded
    Bad,     // failed, unreachable, lapsed, cancelled
    Accent,  // the theme's own colour: active, open, news of the service
    News,    // something new that waits for the user: an update, a ticket's answer
    Settled, // settled but not yet closed: a resolved ticket
    // The last value: AppTheme maps the values up to here.
};
Q_ENUM_NS(Value)

} // namespace tarvex::Tone
