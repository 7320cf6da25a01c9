/*
 * Turns JSON text into trees, takes typed values out of them and writes them back as text. The
 * parse calls that build a tree all go through parseBounded(), which enforces the nesting bound;
 * they differ in how they report a failure. The getters look a member up with member(), directly
 * or through required(), then check its type, so a value is never converted from an unexpected
 * type. parseStringMap() stands apart: it scans the bytes itself and builds no tree.
 */
#include "core/Json.h"

#include <QUtf8StringView>

namespace tarvex::json {

namespace {

// Null when the key is absent. The pointer leads into `obj`; ordered_json keeps its members in a
// vector, so adding one to `obj` may leave the pointer dangling.
const Json* member(const Json& obj, std::string_view key)
{
    requireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end())
        return nullptr;
    return &*it;
}

// A member that holds null counts as present, so the getters report it as a wrong type, not as
// missing.
const Json& required(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v)
        throw JsonError(std::string(key), "missing");
    return *v;
}

// Gives messages such as "port": expected integer, got string.
[[noreturn]] void wrongType(std::string_view key, const char* expected, const Json& v)
{
    throw JsonError(std::string(key), std::string("expected ") + expected + ", got " + typeName(v));
}

std::string asString(std::string_view key, const Json& v)
{
    if (!v.is_string())
        wrongType(key, "string", v);
    return v.get<std::string>();
}

std::int64_t asInt(std::string_view key, const Json& v)
{
    // The parser stores a non-negative integer as unsigned, so the range is checked before the
    // cast: 9223372036854775808 is refused here instead of turning negative. An integer too big
    // even for 64 unsigned bits is parsed as a decimal and fails the type check below.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            throw JsonError(std::string(key), "integer out of range");
        return static_cast<std::int64_t>(u);
    }
    if (!v.is_number_integer())
        wrongType(key, "integer", v);
    return v.get<std::int64_t>();
}

// Takes integers as well: 12 gives 12.0. Beyond 2^53 an integer may be rounded.
double asNumber(std::string_view key, const Json& v)
{
    if (!v.is_number())
        wrongType(key, "number", v);
    return v.get<double>();
}

bool asBool(std::string_view key, const Json& v)
{
    if (!v.is_boolean())
        wrongType(key, "boolean", v);
    return v.get<bool>();
}

// Leaves the parser from inside the callback. It is a type of its own so that parse() can give it
// a message and tryParse() can turn it into nullopt.
struct TooDeep {};

// nlohmann's parser keeps its own stack of open values and does not
// recurse; the callback refuses the first value that opens deeper than the
// bound, before anything is built under it. `depth` is that of the value
// being opened: 0 for the outermost.
Json parseBounded(std::string_view text, const Json::parser_callback_t* inner)
{
    const Json::parser_callback_t bounded = [inner](int depth, Json::parse_event_t event, Json& parsed) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // With a bound of 64, values opening at depths 0 to 63 pass, and the 65th level, at depth
        // 64, is refused. The check comes before the inner callback is asked, so that callback
        // cannot lift the bound.
        if (opens && depth >= kMaxDepth)
            throw TooDeep{};
        return inner ? (*inner)(depth, event, parsed) : true;
    };
    return Json::parse(text.begin(), text.end(), bounded);
}

} // namespace

Json parse(std::string_view text)
{
    return parse(text, nullptr);
}

Json parse(std::string_view text, const Json::parser_callback_t& callback)
{
    try {
        // An empty callback goes on as null, because calling an empty std::function would throw
        // std::bad_function_call.
        return parseBounded(text, callback ? &callback : nullptr);
    } catch (const TooDeep&) {
        throw JsonError({}, "not JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const nlohmann::json::parse_error& e) {
        throw JsonError({}, std::string("not JSON: ") + e.what());
    }
}

std::optional<Json> tryParse(std::string_view text)
{
    try {
        return parseBounded(text, nullptr);
    } catch (const TooDeep&) {
    } catch (const nlohmann::json::parse_error&) {
    }
    return std::nullopt;
}

Json parse(const QString& text)
{
    // Needs a name: the view passed on points into these bytes and must not outlive them.
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

namespace {

// Reads a JSON string at `at` (just past its opening quote) into `out`, and
// leaves `at` past its closing quote; false when it is not a valid string.
bool readString(std::string_view text, std::size_t& at, std::string& out)
{
    // Unsigned, so that bytes from 0x80 up do not compare as negative where char is signed.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Reads exactly four hex digits, in either case: 00e9 gives 0xE9. Fails when fewer than four
    // bytes are left.
    const auto hex4 = [&](std::size_t from, unsigned& value) {
        if (from + 4 > size)
            return false;
        value = 0;
        for (std::size_t i = from; i < from + 4; ++i) {
            const unsigned char c = bytes[i];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    };
    // Appends one code point as one to four bytes: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC.
    // The caller has already ruled out surrogates.
    const auto appendUtf8 = [&](unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    };
    std::size_t run = at; // start of the plain run not yet copied
    std::size_t i = at;
    while (i < size) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        // Plain bytes are copied a run at a time, up to a quote, a backslash or a control
        // character. In ab\ncd the run "ab" is copied, the escape adds a newline, and "cd" follows
        // at the closing quote.
        out.append(text.data() + run, i - run);
        if (c == '"') {
            at = i + 1;
            // An escape only ever adds whole sequences, so the string read is
            // valid exactly when its raw bytes were: shortest forms, no
            // surrogates, nothing past U+10FFFF.
            return QUtf8StringView(out).isValidUtf8();
        }
        // JSON allows control characters in a string only as escapes.
        if (c < 0x20)
            return false;
        // An escape (c is the backslash).
        if (i + 1 >= size)
            return false;
        const unsigned char e = bytes[i + 1];
        i += 2;
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned cp = 0;
            if (!hex4(i, cp))
                return false;
            i += 4;
            // A low surrogate with no high one before it stands for no character.
            if (cp >= 0xDC00 && cp <= 0xDFFF)
                return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                unsigned low = 0;
                // A high surrogate needs an escaped low one right after it. The size test comes
                // first because it keeps the two byte reads after it inside the text.
                if (i + 2 > size || bytes[i] != '\\' || bytes[i + 1] != 'u' || !hex4(i + 2, low)
                    || low < 0xDC00 || low > 0xDFFF)
                    return false;
                i += 6;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(cp);
            break;
        }
        default:
            return false;
        }
        // The next plain run begins after the escape, whose raw text must not be copied.
        run = i;
    }
    // The text ended before a closing quote.
    return false;
}

} // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> parseStringMap(std::string_view text)
{
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    };
    // Skips white space, then consumes `c` only if it is next. A miss leaves `c`'s place unread,
    // so the caller can try another character there, as the loop does with a comma and then a
    // brace.
    const auto take = [&](char c) {
        skipSpace();
        if (at >= text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    };
    // The general parser steps over a byte-order mark too.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        at = 3;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!take('{'))
        return std::nullopt;
    skipSpace();
    // The empty object is handled apart because the loop insists on a pair. That also makes it
    // refuse a trailing comma: after the comma in {"a":"b",} it wants a quote and finds the brace.
    if (at < text.size() && text[at] == '}') {
        ++at;
    } else {
        for (;;) {
            // Fresh for each round, since readString() appends to what it is given.
            std::pair<std::string, std::string> pair;
            if (!take('"') || !readString(text, at, pair.first) || !take(':') || !take('"')
                || !readString(text, at, pair.second))
                return std::nullopt;
            pairs.push_back(std::move(pair));
            if (take(','))
                continue;
            if (!take('}'))
                return std::nullopt;
            break;
        }
    }
    // Only white space may follow the closing brace.
    skipSpace();
    if (at != text.size())
        return std::nullopt;
    return pairs;
}

Json parseObject(std::string_view text)
{
    Json v = parse(text);
    requireObject(v);
    return v;
}

Json parseObject(const QString& text)
{
    Json v = parse(text);
    requireObject(v);
    return v;
}

std::string write(const Json& value)
{
    // -1 gives one line without added spaces, and false leaves non-ASCII characters unescaped.
    // With `replace`, invalid UTF-8 in a string is written as U+FFFD; the default handler would
    // throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

QString writeQ(const Json& value) { return QString::fromStdString(write(value)); }

bool isInteger(const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

// nlohmann's own name is "number" for integers and decimals alike, which would make a message
// about 12.0 in place of an integer useless.
const char* typeName(const Json& value)
{
    if (isInteger(value))
        return "integer";
    if (value.is_number_float())
        return "decimal";
    return value.type_name();
}

// Hands back its own argument, so the reference lasts no longer than `value`. With `what` empty,
// as when member() calls it, the error carries no key.
const Json& requireObject(const Json& value, std::string_view what)
{
    if (!value.is_object())
        throw JsonError(std::string(what), std::string("expected object, got ") + typeName(value));
    return value;
}

std::string getString(const Json& obj, std::string_view key) { return asString(key, required(obj, key)); }
QString getQString(const Json& obj, std::string_view key) { return q(getString(obj, key)); }
std::int64_t getInt(const Json& obj, std::string_view key) { return asInt(key, required(obj, key)); }
double getNumber(const Json& obj, std::string_view key) { return asNumber(key, required(obj, key)); }
bool getBool(const Json& obj, std::string_view key) { return asBool(key, required(obj, key)); }

// The reference leads into `obj`, as does the one from getArray(); neither is a copy.
const Json& getObject(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key);
    if (!v.is_object())
        wrongType(key, "object", v);
    return v;
}

const Json& getArray(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key);
    if (!v.is_array())
        wrongType(key, "array", v);
    return v;
}

std::vector<std::string> getStringList(const Json& obj, std::string_view key)
{
    const Json& arr = getArray(obj, key);
    std::vector<std::string> out;
    out.reserve(arr.size());
    // An element is named by its place: in {"hosts":["a",5]} the error is reported for hosts[1].
    for (size_t i = 0; i < arr.size(); ++i)
        out.push_back(asString(std::string(key) + "[" + std::to_string(i) + "]", arr[i]));
    return out;
}

std::optional<std::string> optString(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    // Null is caught before the type check, which would refuse it. The other optional readers keep
    // the same order.
    if (!v || v->is_null())
        return std::nullopt;
    return asString(key, *v);
}

std::optional<QString> optQString(const Json& obj, std::string_view key)
{
    auto v = optString(obj, key);
    if (!v)
        return std::nullopt;
    return q(*v);
}

std::optional<std::int64_t> optInt(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return asInt(key, *v);
}

std::optional<double> optNumber(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return asNumber(key, *v);
}

std::optional<bool> optBool(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return asBool(key, *v);
}

const Json& optArray(const Json& obj, std::string_view key)
{
    // Static because a reference to it is returned; every caller without a list shares this one.
    static const Json empty = Json::array();
    const Json* v = member(obj, key);
    if (!v || v->is_null())
        return empty;
    if (!v->is_array())
        wrongType(key, "array", *v);
    return *v;
}

Json fromStringList(const QStringList& list)
{
    Json arr = Json::array();
    // toStdString() gives UTF-8, the encoding nlohmann expects in its strings.
    for (const QString& s : list)
        arr.push_back(s.toStdString());
    return arr;
}

QStringList toQStringList(const std::vector<std::string>& list)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& s : list)
        out.push_back(q(s));
    return out;
}

} // namespace tarvex::json
