/*
 * Turns the fields of a parsed JSON object into Qt values and integers, or throws. The keyed
 * readers look a key up through member, which treats null like a missing key, and then pass the
 * value on to a type check. The variants of a reader differ only in how they answer absence: with
 * a throw, a fallback or nullopt. Returned references point into the caller's JSON or a static
 * empty list, so the document must outlive them.
 */
#include "backend/WireReaders.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tarvex::wire {

namespace {

const Json emptyList = Json::array();

// Throws when obj is not an object, so the readers need no check of their own.
const Json* member(const Json& obj, const char* key)
{
    object(obj);
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected, const Json& v)
{
    throw TypeFailure(key, std::string("\"") + key + "\": expected " + expected + ", got " + json::typeName(v));
}

[[noreturn]] void missing(const char* key)
{
    throw TypeFailure(key, std::string("\"") + key + "\": missing");
}

QString asText(const char* key, const Json& v)
{
    if (!v.is_string())
        wrongType(key, "text", v);
    return QString::fromStdString(v.get<std::string>());
}

qint64 asNumber(const char* key, const Json& v)
{
    // Tested first because is_number_integer is also true for unsigned values; read as signed,
    // 2^63 would turn negative, while here it is held at the qint64 maximum.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float())
        return truncate(v.get<double>());
    wrongType(key, "number", v);
}

qint64 asInteger(const char* key, const Json& v)
{
    // Must come before asNumber, which would accept a fraction and cut it, 2.5 to 2.
    if (!json::isInteger(v))
        wrongType(key, "integer", v);
    return asNumber(key, v);
}

bool asBool(const char* key, const Json& v)
{
    if (!v.is_boolean())
        wrongType(key, "boolean", v);
    return v.get<bool>();
}

} // namespace

const Json& object(const Json& value, const char* what)
{
    // The failure carries no key, since the value itself is at fault; `what` names it in the text.
    if (!value.is_object())
        throw TypeFailure({}, std::string(what) + ": expected object, got " + json::typeName(value));
    return value;
}

QString text(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        missing(key);
    return asText(key, *v);
}

QString textOr(const Json& obj, const char* key, const QString& fallback)
{
    const Json* v = member(obj, key);
    return v ? asText(key, *v) : fallback;
}

std::optional<QString> optText(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    return asText(key, *v);
}

qint64 number(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        missing(key);
    return asNumber(key, *v);
}

qint64 numberOr(const Json& obj, const char* key, qint64 fallback)
{
    const Json* v = member(obj, key);
    return v ? asNumber(key, *v) : fallback;
}

std::optional<qint64> optNumber(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    return asNumber(key, *v);
}

qint64 integer(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        missing(key);
    return asInteger(key, *v);
}

qint64 integerOr(const Json& obj, const char* key, qint64 fallback)
{
    const Json* v = member(obj, key);
    return v ? asInteger(key, *v) : fallback;
}

bool boolean(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        missing(key);
    return asBool(key, *v);
}

bool booleanOr(const Json& obj, const char* key, bool fallback)
{
    const Json* v = member(obj, key);
    return v ? asBool(key, *v) : fallback;
}

QDateTime time(const Json& obj, const char* key)
{
    // Wrong types and malformed texts have already thrown in optTime, so an empty result here
    // means absence only.
    const auto t = optTime(obj, key);
    if (!t)
        missing(key);
    return *t;
}

std::optional<QDateTime> optTime(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    const QString s = asText(key, *v);
    const auto t = parseIsoTime(s);
    if (!t)
        throw FormatFailure(std::string("\"") + key + "\": not an ISO 8601 time");
    return t;
}

std::optional<QDateTime> lenientTime(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    // The parser's nullopt is passed on, so callers cannot tell malformed text from an absent key.
    return parseIsoTime(asText(key, *v));
}

const Json& objectList(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return emptyList;
    if (!v->is_array())
        wrongType(key, "list", *v);
    // One bad element fails the whole list, so callers can hand each element to the keyed readers.
    for (const Json& element : *v)
        if (!element.is_object())
            wrongType(key, "list of objects", element);
    return *v;
}

// Rewrites the text into one full form for Qt to parse: "2024-03-05 07:08:09,5+0130" becomes
// "2024-03-05T07:08:09.500+01:30". The pattern checks only the shape; month 13 passes it and is
// turned down by the isValid check.
std::optional<QDateTime> parseIsoTime(const QString& input)
{
    // Date, "T" or a blank, time with optional fraction, optional zone.
    static const QRegularExpression shape(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})(?:[T ](\\d{2}:\\d{2}(?::\\d{2})?)(?:[.,](\\d+))?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = shape.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString normal = m.captured(1) + QLatin1Char('T') + (m.captured(2).isEmpty() ? QStringLiteral("00:00:00") : m.captured(2));
    if (m.captured(2).size() == 5)
        normal += QStringLiteral(":00");
    // Milliseconds: the first three digits of the fraction.
    const QString fraction = (m.captured(3) + QStringLiteral("000")).left(3);
    // Padded before the cut, "5" gives 500 and "123456" gives 123.
    normal += QLatin1Char('.') + fraction;
    QString zone = m.captured(4).toUpper();
    // The length tells the forms apart: "+02" has 3 characters and "+0230" has 5. "Z", "+02:30"
    // and an empty zone stay as they are.
    if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone = zone.left(3) + QLatin1Char(':') + zone.mid(3);
    QDateTime t = QDateTime::fromString(normal + zone, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

qint64 truncate(double value)
{
    // NaN would fail both comparisons below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // Casting a double beyond the qint64 range is undefined, so large values are clamped first.
    // The bound lies a little below 2^63, about 9.223e18, and values between the two also give the
    // maximum.
    if (t >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (t <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}

} // namespace tarvex::wire
