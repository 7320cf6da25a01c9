#pragma once
// Copies out of the text fields that hold a secret: a password or a
// passphrase, the fields marked with Qt.ImhSensitiveData.
//
// A text field copies (Ctrl+C, Ctrl+Insert) and cuts (Ctrl+X, Shift+Delete)
// its selection to the clipboard itself, as plain text, which Windows keeps
// in its clipboard history and its cloud clipboard. From a secret field that
// shows its text the selection goes through Clipboard::copySecret instead:
// marked as sensitive and taken off again at its time. A secret field that
// hides its text copies and cuts nothing, as Qt's own field already refuses.
//
// installSecretFieldCopy() installs it once for the process, for every
// window; the root calls it before the window loads.

class QKeyEvent;
class QObject;

namespace tarvex {

void installSecretFieldCopy();

// Handles the copy or cut of `event` in `field` when the field holds a
// secret; true when it did (the field must not see the event).
bool copySecretFromField(QObject* field, const QKeyEvent& event);

} // namespace tarvex
