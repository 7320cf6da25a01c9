#pragma once
// The app-lock PIN: its form, the salt and the salted digest that are stored
// instead of it.

#include <QByteArrayView>
#include <QString>

namespace tarvex {

// 4 to 6 characters, each an ASCII digit.
bool validPinFormat(const QString& pin);
// 16 bytes from the system's secure random source, Base64url with padding
// (24 characters).
QString newPinSalt();
// Lower-case hex SHA-256 of the UTF-8 bytes of salt, ":" and the PIN.
QString hashPin(const QString& pin, const QString& salt);
// Equality whose time does not depend on where two texts of the same
// length differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace tarvex
