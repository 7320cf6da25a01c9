#pragma once
// Strict readers of the backend's reply records. A required key that is
// missing or null, or any key present with another JSON type, throws
// TypeFailure naming the key; an optional key that is missing or null gives
// its default. A time text that is not ISO 8601 throws FormatFailure.
//
// "number" keys take integers and fractions and keep the integer part (cut
// toward zero); "integer" keys take JSON integers only.

#include "backend/BackendErrors.h"
#include "core/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvex::wire {

// The value itself must be an object.
const Json& object(const Json& value, const char* what = "reply");

QString text(const Json& obj, const char* key);
QString textOr(const Json& obj, const char* key, const QString& fallback = {});
std::optional<QString> optText(const Json& obj, const char* key);

qint64 number(const Json& obj, const char* key);
qint64 numberOr(const Json& obj, const char* key, qint64 fallback);
std::optional<qint64> optNumber(const Json& obj, const char* key);

qint64 integer(const Json& obj, const char* key);
qint64 integerOr(const Json& obj, const char* key, qint64 fallback);

bool boolean(const Json& obj, const char* key);
bool booleanOr(const Json& obj, const char* key, bool fallback);

// Strict times: malformed text throws FormatFailure.
QDateTime time(const Json& obj, const char* key);
std::optional<QDateTime> optTime(const Json& obj, const char* key);
// Lenient times: missing, empty or malformed text gives none (another type still throws).
std::optional<QDateTime> lenientTime(const Json& obj, const char* key);

// A list of objects: missing or null gives an empty list; an element that is
// not an object throws.
const Json& objectList(const Json& obj, const char* key);

// ISO 8601 date and time; a text without a zone is local time. nullopt when malformed.
std::optional<QDateTime> parseIsoTime(const QString& text);
// A number's integer part, cut toward zero and held within 64 bits.
qint64 truncate(double value);

} // namespace tarvex::wire
