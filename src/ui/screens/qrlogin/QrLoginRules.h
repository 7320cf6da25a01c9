#pragma once
// The rules of QR sign-in on this device, apart from the view.

#include <QString>
#include <QtGlobal>

namespace tarvex::qrlogin {

// The text of the code: "tarvex-login://?n=" and the nonce in query-component
// encoding (letters, digits, "-", ".", "_" and "~" kept, a space as "+",
// every other UTF-8 byte as "%" and two upper-case hexadecimal digits).
QString payload(const QString& nonce);

// The countdown's whole seconds of `remainingMs`: truncated toward zero and
// never below 0.
int countdownSeconds(qint64 remainingMs);

} // namespace tarvex::qrlogin
