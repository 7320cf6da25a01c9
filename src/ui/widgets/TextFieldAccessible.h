#pragma once
// What assistive technology reads from a text field (TextInput, TextField).
//
// Qt Quick's own accessible text field hands over its `text` as the value
// and through the text interface whatever its echo mode, so a screen reader
// or any other client of the accessibility bus (AT-SPI on Linux, UI
// Automation on Windows, both fed by the same QAccessibleInterface) could read
// a password, a passphrase or a PIN that the screen shows as dots. This
// interface takes its place for every text field of the window:
// - a field in the Password, PasswordEchoOnEdit or NoEcho mode reports the
//   passwordEdit state and gives only its mask (one mask character per
//   character typed; nothing in NoEcho) as value and text, and its text
//   events carry the mask too;
// - a field in the Normal mode gives its text, as the screen shows it.
// Names, descriptions and roles come from the field's `Accessible` settings.
//
// installTextFieldAccessibility() installs it once for the process; the root
// calls it before the window loads.

#include <QString>

class QAccessibleEvent;
class QObject;

namespace tarvex {

void installTextFieldAccessibility();

// Whether `object` is a text field whose echo mode keeps its text off the screen.
bool hidesItsText(const QObject* object);

// What accessibility clients may read of such a field: its mask, or its
// text when it shows it.
QString accessibleTextOf(const QObject* field);

// The accessibility update handler that the install puts in place: text and
// value events of a field that hides its text go on with the mask instead.
void forwardAccessibilityUpdate(QAccessibleEvent* event);

} // namespace tarvex
